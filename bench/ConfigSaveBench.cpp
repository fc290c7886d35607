// One configuration save cycle against bare tinyxml2: the wizard's settings
// writer sets a value in a voip-sip.xml of realistic size (read afresh,
// update, safe save), and the baseline loads the same file with tinyxml2,
// changes the value, saves to a temporary file, syncs it, renames it over
// the file and syncs the folder (the fair floor of a crash-safe save). The
// two take turns cycle by cycle, so both see the same disk. Prints: name, microseconds per cycle ours,
// baseline. Single thread; the files live in a temporary folder that is removed at the end.
#include "config/CSettings.h"

#include <tinyxml2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;

void WriteSample(const std::string& path)
{
    std::ofstream file(path);
    file << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<profile version=\"1\">\n    <section "
            "name=\"settings\">\n";
    file << "        <SetupMode>true</SetupMode>\n        <FilterOnMAC>false</FilterOnMAC>\n";
    for (int port = 1; port <= 8; ++port)
    {
        file << "        <PhoneIP_" << port << ">10.0.0." << port << "</PhoneIP_" << port << ">\n";
        file << "        <PhonePort_" << port << ">5060</PhonePort_" << port << ">\n";
        file << "        <PhoneVLAN_" << port << ">0</PhoneVLAN_" << port << ">\n";
        file << "        <PhoneMAC_" << port << ">02:00:00:00:00:0" << port << "</PhoneMAC_" << port << ">\n";
    }
    file << "    </section>\n</profile>\n";
}

bool TinyXmlCycle(const std::string& path, int value)
{
    tinyxml2::XMLDocument document;
    if (document.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS)
        return false;
    tinyxml2::XMLElement* section = document.RootElement()->FirstChildElement("section");
    tinyxml2::XMLElement* key = section->FirstChildElement("PhonePort_3");
    key->SetText(value);
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    const std::string temporary = path + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const std::size_t size = static_cast<std::size_t>(printer.CStrSize() - 1);
    const bool written = ::write(fd, printer.CStr(), size) == static_cast<ssize_t>(size) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0)
        return false;
    const int folder =
        ::open(std::filesystem::path(path).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return false;
    const bool synced = ::fsync(folder) == 0;
    ::close(folder);
    return synced;
}

double MicrosecondsEach(Clock::duration elapsed, int count)
{
    return std::chrono::duration<double, std::micro>(elapsed).count() / count;
}
} // namespace

int main(int argc, char** argv)
{
    const int cycles = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    char pattern[] = "/tmp/corvane-bench-XXXXXX";
    if (!::mkdtemp(pattern))
        return 1;
    const std::string folder = pattern;
    const std::string ours = folder + "/voip-sip.xml";
    const std::string base = folder + "/baseline.xml";
    WriteSample(ours);
    WriteSample(base);

    CSettings settings;
    settings.SetFileName(ours);
    for (int i = 0; i < 10; ++i) // warm the caches of both paths
    {
        settings.SetInt("PhonePort_3", 5060 + i);
        TinyXmlCycle(base, 5060 + i);
    }
    Clock::duration oursTime{};
    Clock::duration baseTime{};
    for (int i = 0; i < cycles; ++i)
    {
        Clock::time_point start = Clock::now();
        settings.SetInt("PhonePort_3", 5000 + i);
        oursTime += Clock::now() - start;
        start = Clock::now();
        if (!TinyXmlCycle(base, 5000 + i))
            return 1;
        baseTime += Clock::now() - start;
    }
    const double oursUs = MicrosecondsEach(oursTime, cycles);
    const double baseUs = MicrosecondsEach(baseTime, cycles);
    std::printf("config_save_cycle %.1f %.1f\n", oursUs, baseUs);
    std::filesystem::remove_all(folder);
    return 0;
}
