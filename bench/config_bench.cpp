// Save and load of the twelve game settings on a 1,000-line Settings.cfg.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/game_settings.h"

using namespace modZEM_Setup_Main;

namespace {

// A temporary folder with a 1,000-line Settings.cfg (the eleven keys spread
// through it) and a small Default.cfg.
class Files {
public:
    Files() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zembench-XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (!::mkdtemp(buf.data()))
            throw std::runtime_error("mkdtemp failed");
        dir = buf.data();
        settings = dir + "/Settings.cfg";
        defaults = dir + "/Default.cfg";

        std::string bytes;
        int line = 0;
        for (const SettingRow& row : GameSettingRows) {
            if (row.file != CfgFile::Settings)
                continue;
            for (int i = 0; i < 89; ++i, ++line)
                bytes += "bind key" + std::to_string(line) + " \"+action_" + std::to_string(line) + "\"\r\n";
            bytes += std::string(row.key) + " \"0\"\r\n";
            ++line;
        }
        while (line < 1000)
            bytes += "set u_other" + std::to_string(line++) + " \"1\"\r\n";
        std::ofstream(settings, std::ios::binary) << bytes;
        std::ofstream(defaults, std::ios::binary) << "// defaults\r\nset debug 0\r\nset sv_maxclients 1\r\n";
    }
    ~Files() { std::filesystem::remove_all(dir); }

    std::string dir, settings, defaults;
};

GameSettings Sample() {
    GameSettings s;
    ApplyVideoDefaults(s);
    ApplyAudioDefaults(s);
    return s;
}

void BM_WriteGameSettings(benchmark::State& state) {
    Files f;
    GameSettings s = Sample();
    for (auto _ : state) {
        s.Debug = !s.Debug;
        WriteGameSettings(s, f.settings, f.defaults);
    }
}
BENCHMARK(BM_WriteGameSettings)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadGameSettings(benchmark::State& state) {
    Files f;
    WriteGameSettings(Sample(), f.settings, f.defaults);
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadGameSettings(f.settings, f.defaults));
}
BENCHMARK(BM_ReadGameSettings)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
