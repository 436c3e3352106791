// The global chunks of a bank: "STMG" (engine limits, state groups, switch groups, game parameters,
// group entries), "ENVS", "STID", "PLAT" and "INIT". Each is read within its declared size.
#include "BankTestSupport.h"

#include "MemoryMgr/ZkMemoryFaultInjection.h"
#include "ZkAudiolib/Common/GameSyncs/CZkStateMgr.h"
#include "ZkAudiolib/Common/GameSyncs/CZkSwitchMgr.h"
#include "ZkAudiolib/Common/Positioning/CZkEnvCurves.h"
#include "ZkAudiolib/Common/Plugins/PluginRegistry.h"

#include "Platform/PlatformText.h"

#include <ZK/SoundEngine/Common/ZkIdFromName.h>
#include <ZK/SoundEngine/Common/ZkMonitorCalls.h>

#include <string>
#include <vector>

namespace
{
using namespace ZkBankTest;

// Puts a "BKHD" header chunk before the given chunks; `chunks` must hold the rest of the list.
std::string Settings(const std::string& chunks)
{
    return Bank(R"({"tag": "BKHD"}, )" + chunks);
}

// Two game parameters. The second also sets ramp fields and built-in row 3; the ids are used in
// the checks as they stand.
const char* const kTwoParameters = R"("game_parameters": [{"id": 1006694123, "default": 100},
    {"id": 1564184899, "default": 50, "ramp": 1, "ramp_up": 2.5, "ramp_down": 4.0, "builtin": 3}])";

using BankParseSettings = BankParseTest;

TEST_F(BankParseSettings, GameParametersReachTheGameParameterManager)
{
    const Bytes bank = WriteBank(Settings(std::string(R"({"tag": "STMG", )") + kTwoParameters + "}"));
    ASSERT_EQ(ParseMemory(bank), ZK_Success);
    bool found = false;
    // Each default value comes from the bank; found reports that the id is known.
    EXPECT_EQ(m_rtpc.GetDefaultValue(1006694123, found), 100.0f);
    EXPECT_TRUE(found);
    EXPECT_EQ(m_rtpc.GetDefaultValue(1564184899, found), 50.0f);
    const ZkRTPCParamEntry* entry = m_rtpc.FindEntry(1564184899);
    ASSERT_NE(entry, nullptr);
    // The built-in field 3 puts the parameter in built-in row 3, which then holds one entry.
    EXPECT_EQ(m_rtpc.BuiltInRow(3).Length(), 1u) << "bound to built-in row 3";
}

// Each case keeps kTwoParameters, adds one count that runs past the chunk, and ends with a "PLAT"
// chunk. The checks show that the whole chunk is checked before any of it is applied, and that the
// parse stops there.
TEST_F(BankParseSettings, CountsThatRunPastTheChunkChangeNothing)
{
    struct Case
    {
        const char* label;
        const char* stmg;
    };
    const Case cases[] = {
        {"game parameters one too many", R"("game_parameter_count": 3)"},
        {"game parameters 0xFFFFFFFF", R"("game_parameter_count": "0xFFFFFFFF")"},
        {"state groups one too many", R"("state_groups": [], "state_group_count": 1)"},
        {"transitions one too many", R"("state_groups": [{"id": 5, "transitions": [], "transition_count": 1}])"},
        {"switch groups one too many", R"("switch_groups": [], "switch_group_count": 1)"},
        {"switch points one too many", R"("switch_groups": [{"id": 6, "parameter": 7, "points": [[0, 1, 4]], "point_count": 2}])"},
        {"group entries one too many", R"("group_entries": [], "group_entry_count": 1)"},
    };
    ZkBankID bankID = 1;
    for (const Case& c : cases)
    {
        const Bytes bank = WriteBank(Settings(std::string(R"({"tag": "STMG", )") + kTwoParameters + ", " + c.stmg +
                                              R"(}, {"tag": "PLAT", "name": "Linux"})"));
        EXPECT_EQ(ParseMemory(bank, bankID++), ZK_InvalidFile) << c.label;
        EXPECT_EQ(m_rtpc.FindEntry(1006694123), nullptr) << c.label << ": nothing of the chunk applied";
        EXPECT_EQ(GetBankIdentification(), nullptr) << c.label << ": the next chunk is not read";
    }
    // A one-byte body is too short for the engine limits that come first.
    EXPECT_EQ(ParseMemory(WriteBank(Settings(R"({"tag": "STMG", "hex": "00"})")), bankID++), ZK_InvalidFile)
        << "a chunk too short for its limits";
    // Every count is 0 but an entry follows, so bytes are left after the last section.
    EXPECT_EQ(ParseMemory(WriteBank(Settings(R"({"tag": "STMG", "game_parameters": [], "game_parameter_count": 0,
        "group_entries": [{"id": 8, "values": [1, 2, 3, 4, 5, 6]}], "group_entry_count": 0})")), bankID++), ZK_InvalidFile)
        << "bytes after the last section";
    const Bytes whole = WriteBank(Settings(std::string(R"({"tag": "STMG", )") + kTwoParameters + "}"));
    // Cutting 3 bytes ends the file inside the declared chunk, which gives ZK_ShortBankRead rather
    // than ZK_InvalidFile.
    const Bytes shorter(whole.begin(), whole.end() - 3);
    EXPECT_EQ(ParseMemory(shorter, bankID++), ZK_ShortBankRead) << "the file ends inside the chunk";
}

TEST_F(BankParseSettings, SectionsReachTheStateAndSwitchManagers)
{
    // Both managers are set as globals for the parse and cleared at the end.
    CZkStateMgr states;
    g_pStateMgr = &states;
    CZkSwitchMgr switches;
    g_pSwitchMgr = &switches;
    // State group 5 has a default of 100 and one transition from 1 to 2 taking 50; group 9 has
    // none. Switch group 6 follows parameter 7 through two points; group 8 has no points.
    const Bytes bank = WriteBank(Settings(R"({"tag": "STMG",
        "state_groups": [{"id": 5, "default_time": 100, "transitions": [{"from": 1, "to": 2, "time": 50}]},
                         {"id": 9, "default_time": 0}],
        "switch_groups": [{"id": 6, "parameter": 7, "parameter_type": 0, "points": [[0, 11, 4], [50, 12, 4]]},
                          {"id": 8, "parameter": 7, "points": []}]})"));
    ASSERT_EQ(ParseMemory(bank), ZK_Success);
    ASSERT_NE(states.FindGroup(5), nullptr);
    EXPECT_EQ(states.FindGroup(5)->defaultTransitionMs, 100u);
    ASSERT_NE(states.FindGroup(5)->FindTransition(1, 2), nullptr);
    EXPECT_EQ(states.FindGroup(5)->FindTransition(1, 2)->timeMs, 50u);
    // A transition applies in one direction only.
    EXPECT_EQ(states.FindGroup(5)->FindTransition(2, 1), nullptr);
    EXPECT_NE(states.FindGroup(9), nullptr);
    const CZkSwitchGroup* driven = switches.FindGroup(6);
    ASSERT_NE(driven, nullptr);
    EXPECT_EQ(driven->parameterID, 7u);
    ASSERT_EQ(driven->states.Length(), 2u);
    // The second value of each point is the switch state, so point [50, 12, 4] gives 12.
    EXPECT_EQ(driven->states[1], 12u);
    EXPECT_EQ(switches.FindGroup(8), nullptr) << "a group without points is skipped";
    // Parameter 7 is 0, which matches the point at 0, and that point's state is 11.
    EXPECT_EQ(switches.GetSwitch(6, ZkRTPCKey::Global()), 11u) << "parameter 7 at its default 0";

    // Group entries become settings objects that plug-ins find by id.
    EXPECT_EQ(ParseMemory(WriteBank(Settings(R"({"tag": "STMG", "group_entries": [{"id": 8, "values": [1, 2, 3, 4, 5, 6]}]})")), 2),
              ZK_Success);
    const ZkGroupEntryRecord* entry = m_index.FindGroupEntry(8);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->values[5], 6.0f);
    // Drops the reference on the group entry's settings object before the managers go.
    m_index.Table(ZkIndexKind::SettingsGroups).Table().Find(8)->Release();
    switches.Term();
    g_pSwitchMgr = nullptr;
    g_pStateMgr = nullptr;
}

TEST_F(BankParseSettings, EnvironmentCurves)
{
    const Bytes curves = WriteBank(Settings(R"({"tag": "ENVS", "curves": [{"enabled": 1, "points": [[0, 1], [100, 0]]}]})"));
    // With no state manager set, the chunk fails with ZK_Fail.
    EXPECT_EQ(ParseMemory(curves, 1), ZK_Fail) << "no state manager";
    CZkStateMgr states;
    g_pStateMgr = &states;
    CZkEnvCurves environment;
    g_pEnvCurves = &environment;
    // Only one curve is given, so the parse fails, but that first curve is already stored.
    EXPECT_EQ(ParseMemory(curves, 2), ZK_InvalidParameter) << "the five curves not given have no points";
    EXPECT_EQ(environment.curveEnabled[0][0], 1) << "the enabled flag is the parser's to store";
    EXPECT_TRUE(environment.InUse(0, 0));
    EXPECT_FALSE(environment.InUse(0, 1));

    // Six curves: the volume curves (0 of each group) become linear gains, the others stay.
    const Bytes six = WriteBank(Settings(R"({"tag": "ENVS", "curves": [
        {"enabled": 1, "scaling": 2, "points": [[0, 0], [100, -1]]}, {"points": [[0, 10], [100, 20]]},
        {"points": [[0, 30], [100, 40]]}, {"scaling": 0, "points": [[0, 0], [100, -6]]},
        {"enabled": 1, "points": [[0, 50], [100, 60]]}, {"points": [[0, 70], [100, 80]]}]})"));
    // Curve n of the list lands at Curve(n / 3, n % 3): the fourth curve is Curve(1, 0), and the
    // sixth is Curve(1, 2).
    ASSERT_EQ(ParseMemory(six, 6), ZK_Success);
    uint32_t segment = 1;
    EXPECT_EQ(environment.Curve(0, 0).Scaling(), ZkCurveScaling_None);
    // Midway between 0 and -1 is -0.5; plus 1 gives 0.5.
    EXPECT_FLOAT_EQ(environment.Curve(0, 0).Evaluate(50.0f, segment), 0.5f) << "signed dB scale plus 1";
    EXPECT_EQ(environment.Curve(1, 0).Scaling(), ZkCurveScaling_DBToLin);
    // Stored as dB to linear, so -6 dB at 100 evaluates to about 0.501.
    EXPECT_NEAR(environment.Curve(1, 0).Evaluate(100.0f, segment), 0.501f, 0.002f) << "-6 dB";
    // Linear between 30 and 40, so 50 gives 35.
    EXPECT_FLOAT_EQ(environment.Curve(0, 2).Evaluate(50.0f, segment), 35.0f);
    EXPECT_FLOAT_EQ(environment.Curve(1, 2).Evaluate(-5.0f, segment), 70.0f) << "flat before the first point";
    EXPECT_TRUE(environment.IsEnabled(1, 1));
    EXPECT_FALSE(environment.IsEnabled(0, 1));
    // A curve with no points is refused.
    EXPECT_EQ(environment.Set(0, 1, 0, nullptr, 0), ZK_InvalidParameter);
    EXPECT_FALSE(environment.InUse(0, 1)) << "the refused curve is left empty";
    {
        const ZkCurvePoint point = {0.0f, 1.0f, 4};
        // With an allocation failure injected on the default pool, Set returns
        // ZK_InsufficientMemory and leaves the curve unused.
        ZK::MemoryMgr::FaultInjection::ScopedAllocationFailure failure(ZkMemID_Default, 1);
        EXPECT_EQ(environment.Set(1, 1, 1, &point, 0), ZK_InsufficientMemory);
        EXPECT_FALSE(environment.InUse(1, 1));
    }
    EXPECT_EQ(ParseMemory(WriteBank(Settings(R"({"tag": "ENVS", "hex": ""})")), 3), ZK_Fail) << "an empty body";
    // A point count larger than the points given, 2 against 1, or 65535 against none, fails the
    // parse.
    EXPECT_EQ(ParseMemory(WriteBank(Settings(R"({"tag": "ENVS", "curves": [{"points": [[0, 1]], "point_count": 2}]})")), 4),
              ZK_InvalidFile);
    EXPECT_EQ(ParseMemory(WriteBank(Settings(R"({"tag": "ENVS", "curves": [{"points": [], "point_count": 65535}]})")), 5),
              ZK_InvalidFile);
    g_pEnvCurves = nullptr;
    g_pStateMgr = nullptr;
}

TEST_F(BankParseSettings, BankNamesKeepTheFirstName)
{
    const Bytes first = WriteBank(Settings(R"({"tag": "STID", "groups": [{"banks": [{"name": "Main"}, {"name": "Init"}]}]})"));
    ASSERT_EQ(ParseMemory(first, 1), ZK_Success);
    const ZkUniqueID main = ZK::SoundEngine::GetIDFromString("Main");
    EXPECT_STREQ(m_manager.BankNames().Find(main), "Main.bnk");
    EXPECT_STREQ(m_manager.BankNames().Find(0x50C63A23), "Init.bnk");
    // "Other" is declared under Main's id, but Main keeps its first name, while Extra in a second
    // group is added.
    const Bytes second = WriteBank(Settings(R"({"tag": "STID", "groups": [{"banks": [{"name": "Other", "id": "Main"}]},
        {"banks": [{"name": "Extra"}]}]})"));
    ASSERT_EQ(ParseMemory(second, 2), ZK_Success);
    EXPECT_STREQ(m_manager.BankNames().Find(main), "Main.bnk");
    EXPECT_STREQ(m_manager.BankNames().Find(ZK::SoundEngine::GetIDFromString("Extra")), "Extra.bnk") << "second group";
    // Three names: Main, Init and Extra.
    EXPECT_EQ(m_manager.BankNames().Length(), 3u);
    // A declared length of 9 runs past the three-letter name.
    EXPECT_EQ(ParseMemory(WriteBank(Settings(R"({"tag": "STID", "groups": [{"banks": [{"name": "Cut", "length": 9}]}]})")), 3),
              ZK_InvalidFile);
    EXPECT_EQ(ParseMemory(WriteBank(Settings(R"({"tag": "STID", "groups": [{"banks": [], "count": "0x40000000"}]})")), 4),
              ZK_InvalidFile);
    // Neither failed bank added a name.
    EXPECT_EQ(m_manager.BankNames().Length(), 3u);
}

TEST_F(BankParseSettings, EveryBankNamesTheSamePlatform)
{
    // An empty platform name is neither stored nor compared.
    EXPECT_EQ(ParseMemory(WriteBank(Settings(R"({"tag": "PLAT", "name": ""})")), 1), ZK_Success) << "empty: no check";
    EXPECT_EQ(GetBankIdentification(), nullptr);
    EXPECT_EQ(ParseMemory(WriteBank(Settings(R"({"tag": "PLAT", "name": "Linux"})")), 2), ZK_Success);
    EXPECT_STREQ(GetBankIdentification(), "Linux");
    // The same name again passes; a different one then gives ZK_PlatformMismatch.
    EXPECT_EQ(ParseMemory(WriteBank(Settings(R"({"tag": "PLAT", "name": "Linux"})")), 3), ZK_Success);
    EXPECT_EQ(ParseMemory(WriteBank(Settings(R"({"tag": "PLAT", "name": "Windows"})")), 4), ZK_PlatformMismatch);
    EXPECT_EQ(ParseMemory(WriteBank(Settings(R"({"tag": "PLAT", "hex": ""})")), 5), ZK_Success) << "an empty body";
    EXPECT_EQ(ParseMemory(WriteBank(Settings(R"({"tag": "PLAT", "hex": "4c696e7578"})")), 6), ZK_InvalidFile)
        << "a name without its terminator";
}

TEST_F(BankParseSettings, PluginLibrariesOfAnInitBankAreRegistered)
{
    // The plug-in folder is converted from UTF-8 to a wide string for the registry.
    const std::wstring folder = ZK::Platform::Utf8ToWide(std::string(KP_TEST_PLUGIN_FOLDER));
    ASSERT_EQ(PluginRegistry::Init(folder.c_str()), ZK_Success);
    const uint32_t effectKey = ZK::ZkMakePluginKey(ZK::ZkPluginTypeEffect, 64, 5);
    // A library path that leads out of the plug-in folder is not loaded, and the bank still
    // succeeds.
    const Bytes outside = WriteBank(Settings(R"({"tag": "INIT", "plugins": [{"id": "0x50403", "library": "../plugins/ZkTestPlugins"}]})"));
    EXPECT_EQ(ParseMemory(outside, 9), ZK_Success);
    EXPECT_EQ(PluginRegistry::GetPluginEntry(effectKey), nullptr) << "a path out of the plug-in folder is not followed";
    // The first library cannot be found, the second registers, and the "PLAT" chunk after them is
    // still read.
    const Bytes bank = WriteBank(Settings(R"({"tag": "INIT", "plugins": [{"id": "0x50403", "library": "NoSuchLibrary"},
        {"id": "0x50403", "library": "ZkTestPlugins"}]}, {"tag": "PLAT", "name": "Linux"})"));
    EXPECT_EQ(ParseMemory(bank, 1), ZK_Success) << "a library that cannot be registered does not stop the bank";
    EXPECT_NE(PluginRegistry::GetPluginEntry(effectKey), nullptr);
    EXPECT_STREQ(GetBankIdentification(), "Linux") << "the chunk after it was read";
    // A count of 3 with no entries runs past the chunk.
    EXPECT_EQ(ParseMemory(WriteBank(Settings(R"({"tag": "INIT", "plugins": [], "count": 3})")), 2), ZK_InvalidFile);
    EXPECT_EQ(ParseMemory(WriteBank(Settings(R"({"tag": "INIT", "hex": "010000000300050061"})")), 3), ZK_InvalidFile)
        << "a library name without its terminator";
    // An empty body is accepted.
    EXPECT_EQ(ParseMemory(WriteBank(Settings(R"({"tag": "INIT", "hex": ""})")), 4), ZK_Success) << "an empty body";
    PluginRegistry::Term();
}

// Without a plug-in folder a bank's library would be looked for along the system's library path:
// it is not loaded, the bank still loads, and the game's error output says which library and why.
TEST_F(BankParseSettings, PluginLibrariesOfABankAreRefusedWithoutAPluginFolder)
{
    // Static, because the output callback captures nothing.
    static std::vector<std::string> reports;
    reports.clear();
    ASSERT_EQ(ZK::Monitor::SetLocalOutput(ZkMonitorLevel_Error,
                                          [](ZKRESULT, const char* text, uint32_t, ZkPlayingID, ZkGameObjectID) {
                                              reports.push_back(text);
                                          }),
              ZK_Success);
    // No plug-in folder is set.
    ASSERT_EQ(PluginRegistry::Init(nullptr), ZK_Success);
    const uint32_t effectKey = ZK::ZkMakePluginKey(ZK::ZkPluginTypeEffect, 64, 5);
    const Bytes bank = WriteBank(Settings(R"({"tag": "INIT", "plugins": [{"id": "0x50403", "library": "ZkTestPlugins"}]})"));
    EXPECT_EQ(ParseMemory(bank), ZK_Success);
    EXPECT_EQ(PluginRegistry::GetPluginEntry(effectKey), nullptr);
    // Exactly one error report, giving the library and the reason.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "Plug-in library ZkTestPlugins of a bank is not loaded: no plug-in folder is set");
    // Removes the callback so later tests do not write to reports.
    ASSERT_EQ(ZK::Monitor::SetLocalOutput(0, nullptr), ZK_Success);
    PluginRegistry::Term();
}
} // namespace
