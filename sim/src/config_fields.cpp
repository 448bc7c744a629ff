/*
 * Gives the members of the driver's configuration record names, so that they can be looked up,
 * read, written and compared as text without code for each one. A table built once holds the name,
 * byte offset, width and signedness of every field, and the other functions work from it alone. A
 * member that is not in the table can therefore be neither found by name nor reported as changed.
 * The offsets rest on the record's layout, with four-byte integers except for the two volume
 * bytes.
 */
#include "config_fields.h"

#include <cstddef>
#include <cstring>

namespace boardsim {
namespace {

using Fields = std::vector<ConfigField>;

// Appends one bracketed number per index: "interleaved_mode" with {1, 2} becomes
// "interleaved_mode[1][2]".
std::string indexed(const std::string& name, std::initializer_list<int> indexes) {
    std::string out = name;
    for (int i : indexes) out += "[" + std::to_string(i) + "]";
    return out;
}

void addInt(Fields& f, const std::string& name, size_t offset, bool isSigned = true) {
    f.push_back({name, offset, 4, isSigned});
}

// Names the elements [0] to [count-1] and places them four bytes apart.
void addIntArray(Fields& f, const std::string& name, size_t offset, int count, bool isSigned) {
    for (int i = 0; i < count; ++i) addInt(f, indexed(name, {i}), offset + 4 * i, isSigned);
}

// The order of the calls is the order in which changes are later listed, so moving a line here
// alters that text.
Fields buildFields() {
    Fields f;
    using R = quelbar_all_config_arg;
    addInt(f, "cbSize", offsetof(R, cbSize));
    addInt(f, "usb_trans_mode", offsetof(R, usb_trans_mode));
    addInt(f, "quelbar_video_standard", offsetof(R, quelbar_video_standard));
    addInt(f, "inter_connection_mode", offsetof(R, inter_connection_mode));
    addInt(f, "current_video_mode_select", offsetof(R, current_video_mode_select));
    addInt(f, "video_output0_mode", offsetof(R, video_output0_mode));
    addInt(f, "video_output1_mode", offsetof(R, video_output1_mode));
    addInt(f, "clearDDR", offsetof(R, clearDDR));

    // The members of this block are addressed by position, four bytes each, and not through
    // offsetof. The names must follow the order in the struct; the same goes for the tiled block
    // below.
    const size_t d1 = offsetof(R, _quelbar_d1_output_arg);
    addInt(f, "current_video_quelbar_output_channel", d1 + 0);
    addInt(f, "current_video_quelbarplus_output_channel", d1 + 4);

    const size_t tiled = offsetof(R, _quelbar_tiledcif_output_arg);
    addInt(f, "window_left_top_channel", tiled + 0);
    addInt(f, "window_right_top_channel", tiled + 4);
    addInt(f, "window_left_bottom_channel", tiled + 8);
    addInt(f, "window_right_bottom_channel", tiled + 12);

    using I = quelbar_interleaved_arg;
    const size_t il = offsetof(R, _quelbar_interleaved_arg);
    // The array is laid out row by row with four ports to a chip: chip 1, port 2 is element 6, at
    // byte 24 of the array.
    for (int chip = 0; chip < 2; ++chip)
        for (int port = 0; port < 4; ++port)
            addInt(f, indexed("interleaved_mode", {chip, port}),
                   il + offsetof(I, interleaved_mode) + 4 * (chip * 4 + port), false);
    // Both arrays have the same shape, sixteen streams for each port. Chip 1, port 2, stream 3 is
    // element (1 * 4 + 2) * 16 + 3 = 99, at byte 396.
    for (const auto& [name, base] :
         {std::pair{"interleaved_channel_sel", offsetof(I, interleaved_channel_sel)},
          std::pair{"interleaved_channel_use_alt", offsetof(I, interleaved_channel_use_alt)}})
        for (int chip = 0; chip < 2; ++chip)
            for (int port = 0; port < 4; ++port)
                for (int stream = 0; stream < 16; ++stream)
                    addInt(f, indexed(name, {chip, port, stream}),
                           il + base + 4 * ((chip * 4 + port) * 16 + stream), false);
    addInt(f, "interleaved_video_size", il + offsetof(I, interleaved_video_size), false);
    addInt(f, "interleaved_video_alt_size", il + offsetof(I, interleaved_video_alt_size), false);
    addIntArray(f, "interleaved_hbi", il + offsetof(I, interleaved_hbi), 4, false);
    addIntArray(f, "interleaved_f0_vbi", il + offsetof(I, interleaved_f0_vbi), 4, false);
    addIntArray(f, "interleaved_f1_vbi", il + offsetof(I, interleaved_f1_vbi), 4, false);
    addIntArray(f, "interleaved_alt_hbi", il + offsetof(I, interleaved_alt_hbi), 4, false);
    addIntArray(f, "interleaved_alt_f0_vbi", il + offsetof(I, interleaved_alt_f0_vbi), 4, false);
    addIntArray(f, "interleaved_alt_f1_vbi", il + offsetof(I, interleaved_alt_f1_vbi), 4, false);
    addIntArray(f, "interleaved_output_rate", il + offsetof(I, interleaved_output_rate), 4, false);
    addInt(f, "chip_rev", il + offsetof(I, chip_rev), false);
    addInt(f, "interleaved_pll_freq", il + offsetof(I, interleaved_pll_freq), false);

    using A = quelbar_audio_channel_arg;
    const size_t audio = offsetof(R, _quelbar_audio_channel_arg);
    // The volumes are single signed bytes, so they bypass addInt, which would cover four bytes and
    // run into the neighbouring data.
    f.push_back({"audio_volume_db[0]", audio + offsetof(A, audio_volume_db), 1, true});
    f.push_back({"audio_volume_db[1]", audio + offsetof(A, audio_volume_db) + 1, 1, true});
    addInt(f, "audio_chip_sel", audio + offsetof(A, audio_chip_sel));
    addInt(f, "quelbar_first_audio_channel", audio + offsetof(A, quelbar_first_audio_channel));
    addInt(f, "quelbar_second_audio_channel", audio + offsetof(A, quelbar_second_audio_channel));
    addInt(f, "quelbarplus_first_audio_channel",
           audio + offsetof(A, quelbarplus_first_audio_channel));
    addInt(f, "quelbarplus_second_audio_channel",
           audio + offsetof(A, quelbarplus_second_audio_channel));

    using C = quelbar_color_arg;
    using V = quelbar_video_color;
    const size_t colour = offsetof(R, _quelbar_color_arg);
    for (int cam = 0; cam < 16; ++cam) {
        const std::string entry = indexed("_quelbar_color_arg", {cam});
        // Entries follow each other at the full size of the struct, so any padding it has is
        // counted in.
        const size_t base = colour + sizeof(C) * cam;
        addInt(f, entry + ".current_video_encoder_channel",
               base + offsetof(C, current_video_encoder_channel));
        const size_t v = base + offsetof(C, my_quelbar_video_color);
        addInt(f, entry + ".my_quelbar_video_color.brightness", v + offsetof(V, brightness));
        addInt(f, entry + ".my_quelbar_video_color.contrast", v + offsetof(V, contrast));
        addInt(f, entry + ".my_quelbar_video_color.sharpness", v + offsetof(V, sharpness));
        addInt(f, entry + ".my_quelbar_video_color.saturation", v + offsetof(V, saturation));
        addInt(f, entry + ".my_quelbar_video_color.hue", v + offsetof(V, hue));
    }
    return f;
}

}  // namespace

// The table is built on the first call and never changes afterwards, so the pointers that
// findConfigField returns stay valid until the program ends.
const std::vector<ConfigField>& configFields() {
    static const Fields fields = buildFields();
    return fields;
}

// The name must match exactly, indexes and dots included, as in
// "_quelbar_color_arg[3].my_quelbar_video_color.hue". An unknown name gives a null pointer, which
// callers have to check.
const ConfigField* findConfigField(const std::string& name) {
    for (const ConfigField& field : configFields())
        if (field.name == name) return &field;
    return nullptr;
}

// The 64-bit result holds signed and unsigned fields alike: four bytes of 0xff read as -1 from a
// signed field and as 4294967295 from an unsigned one. Copying with memcpy avoids reading the
// bytes through a pointer of the wrong type.
int64_t readConfigField(const quelbar_all_config_arg& record, const ConfigField& field) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record) + field.offset;
    // A one-byte field is read as signed, whatever isSigned says.
    if (field.width == 1) {
        int8_t v;
        std::memcpy(&v, bytes, 1);
        return v;
    }
    if (field.isSigned) {
        int32_t v;
        std::memcpy(&v, bytes, 4);
        return v;
    }
    uint32_t v;
    std::memcpy(&v, bytes, 4);
    return v;
}

// Keeps only the low bits of the value, so the caller has to make sure it fits: 300 written to a
// volume byte would read back as 44.
void writeConfigField(quelbar_all_config_arg& record, const ConfigField& field, int64_t value) {
    auto* bytes = reinterpret_cast<unsigned char*>(&record) + field.offset;
    if (field.width == 1) {
        const auto v = static_cast<int8_t>(value);
        std::memcpy(bytes, &v, 1);
    } else {
        // One unsigned conversion serves both kinds of field: -1 is stored as 0xffffffff, which a
        // signed field reads back as -1.
        const auto v = static_cast<uint32_t>(value);
        std::memcpy(bytes, &v, 4);
    }
}

// Lists the new value of each field that differs, in table order, for example
// "clearDDR=1,chip_rev=2". The old values are not shown.
std::string describeConfigChanges(const quelbar_all_config_arg& before,
                                  const quelbar_all_config_arg& after) {
    std::string out;
    for (const ConfigField& field : configFields()) {
        const int64_t v = readConfigField(after, field);
        if (readConfigField(before, field) == v) continue;
        if (!out.empty()) out += ',';
        out += field.name + "=" + std::to_string(v);
    }
    // A dash stands for no change, so the result is never empty.
    return out.empty() ? "-" : out;
}

}  // namespace boardsim
