// A round's script (tests/Source/Game/rounds/): one step a line, the seconds into the round, then
// what the player does and to what ("19 click SpawnButtonMid": a click where the object is drawn);
// empty lines and lines starting with '#' are comments.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kp::test
{
struct ScriptStep
{
    float at;
    std::string action;
    std::string argument;
};

// The steps of the script `name`, in order; a line that does not read as a step fails the test.
inline std::vector<ScriptStep> ReadScript(const std::string& name)
{
    std::ifstream file(std::string(KP_SOURCE_DIR) + "/tests/Source/Game/rounds/" + name);
    EXPECT_TRUE(file) << name;
    std::vector<ScriptStep> steps;
    std::string line;
    while (std::getline(file, line))
    {
        if (line.empty() || line[0] == '#')
        {
            continue;
        }
        std::istringstream fields(line);
        ScriptStep step;
        fields >> step.at >> step.action >> step.argument;
        EXPECT_FALSE(fields.fail()) << "script line: " << line;
        steps.push_back(step);
    }
    return steps;
}
} // namespace kp::test
