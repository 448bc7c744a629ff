// Named access to the fields of the Quelbar+ configuration record, for the
// control tool and for the log's list of changed fields.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quelbar-ioctl-config.h"

namespace boardsim {

struct ConfigField {
    std::string name;  // e.g. "interleaved_mode[0][0]" or
                       // "_quelbar_color_arg[2].my_quelbar_video_color.hue"
    size_t offset;
    int width;  // bytes: 1 (signed) or 4
    bool isSigned;
};

// Every scalar of the record, in record order.
const std::vector<ConfigField>& configFields();

// Looks a field up by its name as configFields() lists it
// ("current_video_mode_select", "interleaved_mode[0][0]", "chip_rev").
const ConfigField* findConfigField(const std::string& name);

int64_t readConfigField(const quelbar_all_config_arg& record, const ConfigField& field);
void writeConfigField(quelbar_all_config_arg& record, const ConfigField& field, int64_t value);

// "name=value" for every field that differs, comma-separated; "-" when none does.
std::string describeConfigChanges(const quelbar_all_config_arg& before,
                                  const quelbar_all_config_arg& after);

}  // namespace boardsim
