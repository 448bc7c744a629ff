// The named fields of the configuration record line up with the record.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "config_fields.h"

namespace boardsim {
namespace {

// Counts for every byte of the record how many fields claim it. A field of width 4 at offset 8
// raises owner[8] to owner[11] by one, so a gap shows up as 0 and an overlap as 2 or more.
TEST(ConfigFields, CoverTheRecordOnceWithUniqueNames) {
    std::set<std::string> names;
    std::vector<int> owner(sizeof(quelbar_all_config_arg), 0);
    for (const ConfigField& f : configFields()) {
        // insert reports false for a name that is already in the set, which is how a duplicate is
        // caught.
        EXPECT_TRUE(names.insert(f.name).second) << f.name;
        for (int i = 0; i < f.width; ++i) owner[f.offset + i]++;
    }
    // Every byte belongs to exactly one field, except the audio volume's filler.
    const size_t filler = offsetof(quelbar_all_config_arg, _quelbar_audio_channel_arg) + 2;
    // The two filler bytes must stay at 0, so a field that grows over them fails the test as well.
    for (size_t i = 0; i < owner.size(); ++i)
        EXPECT_EQ(owner[i], (i == filler || i == filler + 1) ? 0 : 1) << "byte " << i;
}

// Writes each value through the field table and reads it back twice: through the declared member,
// which shows that offset and width are right, and through readConfigField, which shows that both
// directions agree. The indexed names check how array positions turn into offsets. 4000000000 is
// above the signed 32-bit limit of 2147483647, and -12 and -128 must keep their sign.
TEST(ConfigFields, NamesReachTheDeclaredMembers) {
    quelbar_all_config_arg r{};
    struct Case {
        const char* name;
        int64_t value;
        std::function<int64_t(const quelbar_all_config_arg&)> member;
    } cases[] = {
        {"cbSize", 1648, [](auto& c) { return c.cbSize; }},
        {"clearDDR", 1, [](auto& c) { return c.clearDDR; }},
        {"window_right_bottom_channel", 9,
         [](auto& c) { return c._quelbar_tiledcif_output_arg.window_right_bottom_channel; }},
        {"interleaved_mode[1][2]", 7,
         [](auto& c) { return c._quelbar_interleaved_arg.interleaved_mode[1][2]; }},
        {"interleaved_channel_sel[1][3][15]", 14,
         [](auto& c) { return c._quelbar_interleaved_arg.interleaved_channel_sel[1][3][15]; }},
        {"interleaved_channel_use_alt[0][1][2]", 1,
         [](auto& c) { return c._quelbar_interleaved_arg.interleaved_channel_use_alt[0][1][2]; }},
        {"interleaved_output_rate[3]", 3,
         [](auto& c) { return c._quelbar_interleaved_arg.interleaved_output_rate[3]; }},
        {"interleaved_pll_freq", 4000000000LL,
         [](auto& c) { return c._quelbar_interleaved_arg.interleaved_pll_freq; }},
        {"audio_volume_db[1]", -12,
         [](auto& c) { return c._quelbar_audio_channel_arg.audio_volume_db[1]; }},
        {"quelbarplus_second_audio_channel", 5,
         [](auto& c) { return c._quelbar_audio_channel_arg.quelbarplus_second_audio_channel; }},
        {"_quelbar_color_arg[15].my_quelbar_video_color.sharpness", -128,
         [](auto& c) { return c._quelbar_color_arg[15].my_quelbar_video_color.sharpness; }},
    };
    for (const Case& c : cases) {
        const ConfigField* f = findConfigField(c.name);
        // Has to stop the test, since the field is dereferenced in the next step.
        ASSERT_NE(f, nullptr) << c.name;
        writeConfigField(r, *f, c.value);
        EXPECT_EQ(c.member(r), c.value) << c.name;
        EXPECT_EQ(readConfigField(r, *f), c.value) << c.name;
    }
    // An index past the array must find nothing instead of reaching into the neighbouring member.
    EXPECT_EQ(findConfigField("interleaved_mode[2][0]"), nullptr);
}

// The fields are set in the opposite order to the expected text, so the listing must follow the
// record and not the order of the assignments. Equal records give a single dash.
TEST(ConfigFields, ChangesAreListedInRecordOrder) {
    const quelbar_all_config_arg a{};
    quelbar_all_config_arg b{};
    EXPECT_EQ(describeConfigChanges(a, b), "-");
    b._quelbar_color_arg[0].my_quelbar_video_color.hue = 3;
    b.usb_trans_mode = 2;
    EXPECT_EQ(describeConfigChanges(a, b),
              "usb_trans_mode=2,_quelbar_color_arg[0].my_quelbar_video_color.hue=3");
}

}  // namespace
}  // namespace boardsim
