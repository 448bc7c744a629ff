// Session descriptions and the codec configuration helpers.
#include "rtspserver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Checks session description text and the codec helpers behind it against exact expected output.
// The fixture tests wire a server, session, client and request together in memory, append streams
// with AddStream and run RtspGenerateSDP, mostly through Describe. That call leaves the text in
// session.sdp and the Content-Length header in the client's response, and Describe compares the
// two. Streams have to be added before the description is made, and their order in the list gives
// the trackID numbers. The SdpHelpers tests skip the fixture and call the conversion functions
// directly with short byte arrays.
const Bytes kH264Config = {0, 0, 0, 1, 0x67, 0x42, 0x00, 0x1e, 0, 0, 0, 1, 0x68, 0xce, 0x3c, 0x80};

// A session with its server and one describing client, built in memory.
class SdpFixture : public ::testing::Test {
protected:
    // The client points to both the session and the server, and the session points back to the
    // server, so the description can be made without a socket or a thread. The response is zeroed,
    // so its headerCount starts at 0.
    void SetUp() override {
        std::strcpy(server.ipAddress, "10.0.0.1");
        std::strcpy(session.sessionName, "live");
        session.server = &server;
        std::strcpy(client.ipAddress, "127.0.0.1");
        client.session = &session;
        client.server = &server;
        request.uri = uri;
        client.request = &request;
        client.response = static_cast<ResponseMsg*>(std::calloc(1, sizeof(ResponseMsg)));
    }
    // Streams are deleted through owned and not through the session's list. A test that drops its
    // streams early must therefore clear owned as well, or they would be deleted twice here.
    // session.sdp may still be null when no description was made, which free accepts.
    void TearDown() override {
        FreeResponseMsg(client.response);
        std::free(session.sdp);
        for (RTSPStream* s : owned) {
            delete s;
        }
    }

    // Appends one stream to the session's list, so the first call gives trackID=0, the second
    // trackID=1 and so on. An empty config stands for a stream without format data.
    void AddStream(int codec, int type, const char* name, int pt, int clock, int channels,
                   const Bytes& config = {}) {
        auto* s = new RTSPStream{};
        s->streamCodec = codec;
        s->codecType = uint8_t(type);
        std::strcpy(s->encodingName, name);
        s->payloadType = pt;
        s->clockRate = clock;
        s->numberOfChannels = channels;
        // The stream keeps only a pointer to its format data, and config is often a temporary, so
        // a copy has to live as long as the fixture.
        configs.push_back(config);
        // data() of an empty vector may or may not be null, so missing format data is stored as an
        // explicit null with size 0.
        s->formatData = configs.back().empty() ? nullptr : configs.back().data();
        s->formatDataSize = int32_t(config.size());
        // tail holds the address of the link to fill: streamList itself while the list is empty,
        // otherwise the next field of the last stream. The first stream needs no special case and
        // keeps its initial prev.
        RTSPStream** tail = &session.streamList;
        while (*tail != nullptr) {
            s->prev = *tail;
            tail = &(*tail)->next;
        }
        *tail = s;
        owned.push_back(s);
    }

    // The description with the o= numbers checked and replaced by N.
    std::string Describe() {
        // This check doesn't stop the test, so the null test below is needed before a string is
        // built from session.sdp.
        EXPECT_EQ(RtspGenerateSDP(&client), 0);
        if (session.sdp == nullptr) {
            return {};
        }
        std::string text = session.sdp;
        std::smatch m;
        const std::regex origin("o=- ([0-9]+) ([0-9]+) IN IP4");
        EXPECT_TRUE(std::regex_search(text, m, origin)) << text;
        if (!m.empty()) {
            // Both numbers must be read before the replacement, because m refers to characters
            // inside text, which the next line overwrites.
            EXPECT_LE(std::stoull(m[1].str()), std::stoull(m[2].str()));
            text = std::regex_replace(text, origin, "o=- N N IN IP4");
        }
        const char* length = GetHeader("Content-Length");
        EXPECT_NE(length, nullptr);
        if (length != nullptr) {
            // Compared with session.sdp and not with text, whose length changed when the numbers
            // became N.
            EXPECT_EQ(std::string(length), std::to_string(std::strlen(session.sdp)));
        }
        return text;
    }

    // Returns the value of the first header with exactly this name, case included, or null. The
    // value still belongs to the response, so it is of no use once the response is freed.
    const char* GetHeader(const char* name) {
        for (int i = 0; i < client.response->headerCount; ++i) {
            if (std::strcmp(client.response->headers[i].name, name) == 0) {
                return client.response->headers[i].value;
            }
        }
        return nullptr;
    }

    RTSPServer server{};
    RTSPSession session{};
    RTSPClient client{};
    RequestMsg request{};
    char uri[64] = "rtsp://10.0.0.1/live";
    // Every stream AddStream made and no test has deleted yet.
    std::vector<RTSPStream*> owned;
    std::vector<Bytes> configs;  // inner buffers keep their address when this grows
};

// The profile-level-id is the three bytes after the SPS header 0x67: 42 00 1e. The two sprop
// values are the Base64 of the SPS and the PPS without their start codes. fileEndTime stays 0
// here, and the range is left open.
TEST_F(SdpFixture, LiveH264Session) {
    AddStream(CODEC_H264, CODEC_TYPE_VIDEO, "H264", 96, 90000, 0, kH264Config);
    EXPECT_EQ(Describe(),
              "v=0\r\n"
              "o=- N N IN IP4 10.0.0.1\r\n"
              "c=IN IP4 0.0.0.0\r\n"
              "a=tool: Vexlaro\r\n"
              "a=range:npt=0- \r\n"
              "m=video 0 RTP/AVP 96\r\n"
              "a=rtpmap:96 H264/90000\r\n"
              "a=fmtp:96 packetization-mode=1;profile-level-id=42001e;"
              "sprop-parameter-sets=Z0IAHg==,aM48gA==;\r\n"
              "a=control:rtsp://10.0.0.1/live/trackID=0\r\n"
              "\r\n");
}

// A multicast session puts its group address in the o= line, while the c= line stays 0.0.0.0. The
// range runs from the client's nptStart to the session's fileEndTime, here 30 to 120.
TEST_F(SdpFixture, StoredMediaAudioAndMulticast) {
    session.fileEndTime = 120;
    client.nptStart = 30;
    session.isMulticast = 1;
    std::strcpy(session.multicastIp, "239.1.2.3");
    // The stream's clock is 32000, yet the rtpmap line must say 8000, the RTP clock rate of G.726.
    // The L16 stream below keeps its own 44100.
    AddStream(CODEC_G726, CODEC_TYPE_AUDIO, "G726-32", 100, 32000, 1);
    AddStream(CODEC_L16, CODEC_TYPE_AUDIO, "L16", 10, 44100, 2);
    // An ADTS header. Byte 0x50 holds profile 1 and frequency index 4, and the top bits of 0x80
    // give 2 channels. As object type 2, index 4 and 2 channels, that packs into config=1210.
    AddStream(CODEC_AAC, CODEC_TYPE_AUDIO, "mpeg4-generic", 96, 44100, 2,
              {0xff, 0xf1, 0x50, 0x80, 0x2e, 0x7f, 0xfc});
    AddStream(CODEC_MP2T, CODEC_TYPE_MP2T, "MP2T", 33, 90000, 0);
    // The config is the part from 00 00 01 20 up to the next start code, 00 00 01 b6, in hex:
    // 0000012000845d4c. The b0 unit in front is left out.
    AddStream(CODEC_MP4V, CODEC_TYPE_VIDEO, "MP4V-ES", 96, 90000, 0,
              {0, 0, 1, 0xb0, 1, 0, 0, 1, 0x20, 0x00, 0x84, 0x5d, 0x4c, 0, 0, 1, 0xb6});
    EXPECT_EQ(Describe(),
              "v=0\r\n"
              "o=- N N IN IP4 239.1.2.3\r\n"
              "c=IN IP4 0.0.0.0\r\n"
              "a=tool: Vexlaro\r\n"
              "a=range:npt=30-  120\r\n"
              "m=audio 0 RTP/AVP 100\r\n"
              "a=rtpmap:100 G726-32/8000/1\r\n"
              "a=control:rtsp://10.0.0.1/live/trackID=0\r\n"
              "m=audio 0 RTP/AVP 10\r\n"
              "a=rtpmap:10 L16/44100/2\r\n"
              "a=control:rtsp://10.0.0.1/live/trackID=1\r\n"
              "m=audio 0 RTP/AVP 96\r\n"
              "a=rtpmap:96 mpeg4-generic/44100/2\r\n"
              "a=fmtp:96 streamtype=5; profile-level-id=15; mode=AAC-hbr; config=1210; "
              "SizeLength=13;IndexLength=3; IndexDeltaLength=3; Profile=1;\r\n"
              "a=control:rtsp://10.0.0.1/live/trackID=2\r\n"
              "m=video 0 RTP/AVP 33\r\n"
              "a=rtpmap:33 MP2T/90000/0\r\n"
              "a=control:rtsp://10.0.0.1/live/trackID=3\r\n"
              "m=video 0 RTP/AVP 96\r\n"
              "a=rtpmap:96 MP4V-ES/90000\r\n"
              "a=fmtp:96 packetization-mode=1;profile-level-id=3;config=00000120"
              "00845d4c;\r\n"
              "a=control:rtsp://10.0.0.1/live/trackID=4\r\n"
              "\r\n");
}

// The description succeeds although a parameter set is missing. A space takes the place of the SPS
// and its comma, so a slice alone gives "= ;" and a PPS alone gives "= aM48gA==;".
TEST_F(SdpFixture, MissingParameterSetsGiveASpaceSeparator) {
    AddStream(CODEC_H264, CODEC_TYPE_VIDEO, "H264", 96, 90000, 0, {0, 0, 0, 1, 0x65, 0x88, 0x84});
    AddStream(CODEC_H264, CODEC_TYPE_VIDEO, "H264", 96, 90000, 0,
              {0, 0, 0, 1, 0x68, 0xce, 0x3c, 0x80});
    const std::string text = Describe();
    EXPECT_NE(text.find("sprop-parameter-sets= ;\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("sprop-parameter-sets= aM48gA==;\r\n"), std::string::npos) << text;
}

// Parameter sets of a 320x240 libx265 clip (Main profile, Main tier,
// level 2), each behind a start code as an application passes them.
const Bytes kH265Vps = {0x40, 0x01, 0x0c, 0x01, 0xff, 0xff, 0x01, 0x60, 0x00, 0x00, 0x03, 0x00,
                        0x90, 0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0x00, 0x3c, 0x95, 0x98, 0x09};
// The level byte 0x3c, which is 60, is the 18th raw byte and follows three emulation prevention
// bytes (the 03 in 00 00 03). A cut before it loses the level.
const Bytes kH265Sps = {0x42, 0x01, 0x01, 0x01, 0x60, 0x00, 0x00, 0x03, 0x00, 0x90, 0x00,
                        0x00, 0x03, 0x00, 0x00, 0x03, 0x00, 0x3c, 0xa0, 0x0a, 0x08, 0x0f,
                        0x16, 0x59, 0x59, 0xa4, 0x93, 0x2b, 0xc0, 0x5a, 0x02, 0x00, 0x00,
                        0x03, 0x00, 0x02, 0x00, 0x00, 0x03, 0x00, 0x32, 0x10};
const Bytes kH265Pps = {0x44, 0x01, 0xc1, 0x72, 0xb4, 0x62, 0x40};

// Puts a 4-byte start code in front of each unit and keeps the given order, which lets a case
// place the parameter sets in any order.
Bytes AnnexB(std::initializer_list<Bytes> nals) {
    Bytes out;
    for (const Bytes& nal : nals) {
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), nal.begin(), nal.end());
    }
    return out;
}

// The fmtp line ends after the last parameter without a semicolon, unlike the H.264 line.
TEST_F(SdpFixture, LiveH265Session) {
    AddStream(CODEC_H265, CODEC_TYPE_VIDEO, "H265", 96, 90000, 0,
              AnnexB({kH265Vps, kH265Sps, kH265Pps}));
    EXPECT_EQ(Describe(),
              "v=0\r\n"
              "o=- N N IN IP4 10.0.0.1\r\n"
              "c=IN IP4 0.0.0.0\r\n"
              "a=tool: Vexlaro\r\n"
              "a=range:npt=0- \r\n"
              "m=video 0 RTP/AVP 96\r\n"
              "a=rtpmap:96 H265/90000\r\n"
              "a=fmtp:96 profile-id=1;tier-flag=0;level-id=60;"
              "sprop-vps=QAEMAf//AWAAAAMAkAAAAwAAAwA8lZgJ;"
              "sprop-sps=QgEBAWAAAAMAkAAAAwAAAwA8oAoIDxZZWaSTK8BaAgAAAwACAAADADIQ;"
              "sprop-pps=RAHBcrRiQA==\r\n"
              "a=control:rtsp://10.0.0.1/live/trackID=0\r\n"
              "\r\n");
}

// The fmtp line carries what the format data gives and is left out when
// it gives nothing; the H.264 stream beside it keeps its own line.
TEST_F(SdpFixture, H265FmtpFromWhatTheFormatDataHolds) {
    // NAL type 19 (0x26 >> 1), a slice. Parameter sets are types 32 to 34, so nothing from it may
    // reach the fmtp line.
    const Bytes slice = {0x26, 0x01, 0xaf, 0x09, 0x40};
    // The 10 bytes still go out as sprop-sps, but profile-id, tier-flag and level-id are left out
    // together because the level is missing.
    const Bytes cutSps(kH265Sps.begin(), kH265Sps.begin() + 10);  // ends before the level
    struct Case {
        const char* name;
        Bytes config;
        const char* fmtp;  // null: no fmtp line
    } cases[] = {
        {"no_format_data", {}, nullptr},
        {"slice_only", AnnexB({slice}), nullptr},
        {"no_start_code", kH265Vps, nullptr},
        {"pps_only", AnnexB({kH265Pps}), "a=fmtp:97 sprop-pps=RAHBcrRiQA==\r\n"},
        {"sps_cut_before_the_level", AnnexB({cutSps, kH265Pps}),
         "a=fmtp:97 sprop-sps=QgEBAWAAAAMAkA==;sprop-pps=RAHBcrRiQA==\r\n"},
        {"parameter_sets_in_another_order_after_a_slice",
         AnnexB({slice, kH265Pps, kH265Sps, kH265Vps}),
         "a=fmtp:97 profile-id=1;tier-flag=0;level-id=60;"
         "sprop-vps=QAEMAf//AWAAAAMAkAAAAwAAAwA8lZgJ;"
         "sprop-sps=QgEBAWAAAAMAkAAAAwAAAwA8oAoIDxZZWaSTK8BaAgAAAwACAAADADIQ;"
         "sprop-pps=RAHBcrRiQA==\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty session. owned is cleared so that TearDown doesn't delete
        // these streams again, and streamList is reset so that AddStream doesn't walk through
        // deleted ones.
        for (RTSPStream* s : owned) {
            delete s;
        }
        owned.clear();
        session.streamList = nullptr;
        // GetHeader returns the first match, so a Content-Length kept from the previous case could
        // be compared with the new text.
        FreeResponseMsg(client.response);  // a fresh response for each description
        client.response = static_cast<ResponseMsg*>(std::calloc(1, sizeof(ResponseMsg)));
        AddStream(CODEC_H264, CODEC_TYPE_VIDEO, "H264", 96, 90000, 0, kH264Config);
        AddStream(CODEC_H265, CODEC_TYPE_VIDEO, "H265", 97, 90000, 0, c.config);
        const std::string text = Describe();
        // The H.265 stream was added last, so its section runs to the end of the text and includes
        // the closing blank line. If the m= line is missing, substr throws and the test fails.
        const std::string h265 = text.substr(text.find("m=video 0 RTP/AVP 97\r\n"));
        std::string expected = "m=video 0 RTP/AVP 97\r\na=rtpmap:97 H265/90000\r\n";
        if (c.fmtp != nullptr) expected += c.fmtp;
        expected += "a=control:rtsp://10.0.0.1/live/trackID=1\r\n\r\n";
        EXPECT_EQ(h265, expected);
        EXPECT_NE(text.find("a=fmtp:96 packetization-mode=1;profile-level-id=42001e;"
                            "sprop-parameter-sets=Z0IAHg==,aM48gA==;\r\n"),
                  std::string::npos)
            << text;
    }
}

TEST_F(SdpFixture, DescriptionLongerThanOneKilobyte) {
    // 57 characters and the terminator fit the 64 bytes of uri; a much longer name needs a larger
    // array.
    std::strcpy(uri, "rtsp://10.0.0.1/live/a-rather-long-clip-name-for-a-camera");
    for (int i = 0; i < 30; ++i) {
        AddStream(CODEC_H264, CODEC_TYPE_VIDEO, "H264", 96, 90000, 0, kH264Config);
    }
    const std::string text = Describe();
    EXPECT_GT(text.size(), 4000u);
    // The last of the 30 streams has number 29, and the blank line right after it shows that the
    // end wasn't cut off.
    EXPECT_NE(text.find("/trackID=29\r\n\r\n"), std::string::npos);
}

// One unusable configuration fails the whole description with -1. For H.264 this includes having
// no format data, where an H.265 stream merely loses its fmtp line.
TEST_F(SdpFixture, ConfigurationTooShortFailsTheDescription) {
    struct Case {
        int codec;
        const char* name;
        Bytes config;
    } cases[] = {
        {CODEC_H264, "H264", {0, 0, 0, 1}},
        {CODEC_H264, "H264", {}},
        {CODEC_MP4V, "MP4V-ES", {0, 0}},
        {CODEC_MP4V, "MP4V-ES", {0, 0, 1, 0xb6, 1, 2, 3}},
        {CODEC_AAC, "mpeg4-generic", {0xff, 0xf1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (RTSPStream* s : owned) {
            delete s;
        }
        owned.clear();
        session.streamList = nullptr;
        AddStream(c.codec, c.codec == CODEC_AAC ? CODEC_TYPE_AUDIO : CODEC_TYPE_VIDEO, c.name, 96,
                  90000, c.codec == CODEC_AAC ? 2 : 0, c.config);
        EXPECT_EQ(RtspGenerateSDP(&client), -1);
    }
}

// The result counts the terminator: "YWJj" returns 5 and empty input returns 1. The bytes fb ff bf
// give the values 62 and 63, which pins the alphabet to + and /.
TEST(SdpHelpers, Base64) {
    struct Case {
        Bytes in;
        const char* out;
    } cases[] = {
        {{'a', 'b', 'c'}, "YWJj"},    {{'a', 'b'}, "YWI="}, {{'a'}, "YQ=="}, {{}, ""},
        {{0xfb, 0xff, 0xbf}, "+/+/"},
    };
    for (const auto& c : cases) {
        char out[16];
        // Filled with X so that a missing terminator shows up in the string comparison.
        std::memset(out, 'X', sizeof out);
        EXPECT_EQ(ConvertToNALString(out, c.in.data(), int32_t(c.in.size())),
                  int32_t(std::strlen(c.out) + 1));
        EXPECT_STREQ(out, c.out);
    }
}

// Only the first unit of each kind is taken. An expected length also covers the start code that
// follows the unit: the 4-byte SPS before the PPS gives 8, the PPS at the end gives 4. The Base64
// text holds the unit alone.
TEST(SdpHelpers, ParameterSetsFromAnnexB) {
    struct Case {
        const char* name;
        Bytes in;
        int result;
        const char* sps;
        int spsLen;
        const char* pps;
        int ppsLen;
    } cases[] = {
        {"sps then pps", kH264Config, 0, "Z0IAHg==", 8, "aM48gA==", 4},
        {"idr before sps", {0, 0, 0, 1, 0x65, 1, 0, 0, 0, 1, 0x67, 0x42}, 0, "Z0I=", 2, "", -7},
        {"second pps ignored", {0, 0, 0, 1, 0x68, 1, 0, 0, 0, 1, 0x68, 2}, 0, "", -7, "aAE=", 6},
        {"no start code", {1, 2, 3, 4, 5, 6}, 0, "", -7, "", -7},
        {"start code only", {0, 0, 0, 1}, -1, "", -7, "", -7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char sps[64] = {};
        char pps[64] = {};
        // -7 is a marker: a length that still has it was not written, which is expected when that
        // parameter set isn't found.
        int32_t spsLen = -7;
        int32_t ppsLen = -7;
        EXPECT_EQ(ParseNALHeader(c.in.data(), int32_t(c.in.size()), sps, &spsLen, pps, &ppsLen),
                  c.result);
        EXPECT_STREQ(sps, c.sps);
        EXPECT_STREQ(pps, c.pps);
        EXPECT_EQ(spsLen, c.spsLen);
        EXPECT_EQ(ppsLen, c.ppsLen);
    }
    // Good data is still refused when the length pointers are null.
    char buf[8];
    EXPECT_EQ(
        ParseNALHeader(kH264Config.data(), int32_t(kH264Config.size()), buf, nullptr, buf, nullptr),
        -1);
}

TEST(SdpHelpers, VolHeader) {
    // 204 bytes with a proper start code behind them, so only the length can be the reason for the
    // refusal.
    Bytes longVol = {0, 0, 1, 0x20};
    longVol.resize(4 + 200, 0x11);
    longVol.insert(longVol.end(), {0, 0, 1, 0xb6});
    struct Case {
        const char* name;
        Bytes in;
        int result;
        const char* hex;
    } cases[] = {
        {"vol between others",
         {0, 0, 1, 0xb0, 1, 0, 0, 1, 0x20, 0xab, 0, 0, 1, 0xb6},
         0,
         "00000120ab"},
        {"not terminated", {0, 0, 1, 0x20, 0xab, 0xcd}, -1, ""},
        {"no vol start code", {0, 0, 1, 0xb6, 0xab, 0, 0, 1}, -1, ""},
        {"too short", {0, 0}, -1, ""},
        {"longer than 128 bytes", longVol, -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char out[512] = {};
        EXPECT_EQ(ParseVOLHeader(c.in.data(), int32_t(c.in.size()), out), c.result);
        EXPECT_STREQ(out, c.hex);
    }
}

// The four hex digits pack 5 bits of object type (ADTS profile plus 1), 4 bits of frequency index
// and 4 bits of channels. For 4c 40 these are 2, 3 and 1, which gives 1188. Three bytes without
// the ADTS sync succeed with empty output, but with it they fail, because the channel count
// reaches into the fourth byte.
TEST(SdpHelpers, AacConfigFromAdts) {
    struct Case {
        const char* name;
        Bytes in;
        int result;
        const char* hex;
    } cases[] = {
        {"LC 44100 stereo", {0xff, 0xf1, 0x50, 0x80}, 0, "1210"},
        {"LC 48000 mono", {0xff, 0xf1, 0x4c, 0x40}, 0, "1188"},
        {"SSR 24000 stereo", {0xff, 0xf1, 0x98, 0x80}, 0, "1b10"},
        {"not ADTS", {0x12, 0x10, 0x00}, 0, ""},
        {"ADTS cut after three bytes", {0xff, 0xf1, 0x50}, -1, ""},
        {"two bytes", {0xff, 0xf1}, -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char out[16] = {};
        EXPECT_EQ(ParseAACData(c.in.data(), int32_t(c.in.size()), out), c.result);
        EXPECT_STREQ(out, c.hex);
    }
}

}  // namespace
