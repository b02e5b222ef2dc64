#pragma once
// Shared helpers of the image tests: a scratch folder, outside programs as oracles (numpy,
// GDAL, libtiff's tools) and a clean image state.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "image/image_slot.h"
#include "platform/message_box.h"
#include "../support/test_data.h"

namespace imagetest {

// The readers' sample pictures, and the raw rows they must give.
inline const std::string kReadersDir = TestData("image/readers/").string();

// Runs a command; its standard output, and whether it ended with 0.
inline bool RunCommand(const std::string& command, std::string* output = nullptr) {
    std::FILE* p = ::popen(command.c_str(), "r");
    if (!p) return false;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
    const int status = ::pclose(p);
    if (output) *output = std::move(text);
    return status == 0;
}

inline bool HaveNumpy() {
    static const bool have = RunCommand("/usr/bin/python3 -c 'import numpy' 2>/dev/null");
    return have;
}
inline bool HaveGdal() { return RunCommand("gdal_translate --version >/dev/null 2>&1"); }
// GDAL's geotransform of an image (origin east, pixel width, row rotation, origin north,
// column rotation, pixel height) and its size; false when GDAL finds no placement.
inline bool ReadGdalGeoTransform(const std::filesystem::path& image, double transform[6], int32_t& width,
                                 int32_t& height) {
    std::string info;
    if (!RunCommand("gdalinfo -json '" + image.string() + "' 2>/dev/null", &info)) return false;
    const size_t at = info.find("\"geoTransform\"");
    if (at == std::string::npos) return false;  // no world file found beside the image
    double* t = transform;
    if (std::sscanf(info.c_str() + info.find('[', at), "[ %lf , %lf , %lf , %lf , %lf , %lf", &t[0], &t[1], &t[2],
                    &t[3], &t[4], &t[5]) != 6)
        return false;
    const size_t size = info.find("\"size\"");
    return size != std::string::npos &&
           std::sscanf(info.c_str() + info.find('[', size), "[ %d , %d", &width, &height) == 2;
}
inline bool HaveTiffTools() { return RunCommand("tiffinfo -h >/dev/null 2>&1 || command -v tiffinfo >/dev/null"); }

// A folder of its own for each test, removed afterwards.
class ScratchDir {
public:
    ScratchDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_path = std::filesystem::temp_directory_path() /
                 ("nostrel_image_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" +
                  info->name());
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// A test that starts and ends with no image loaded and no message recorded.
class CleanImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetImageSlots();
        ClearRecordedMessages();
    }
    void TearDown() override {
        ResetImageSlots();
        ClearRecordedMessages();
    }
};

// Runs a Python 3 program (Debian's, which has numpy) with `input` on its standard input.
inline bool RunPython(const ScratchDir& dir, const std::string& program, const std::string& input,
                      std::string* output) {
    const auto script = dir / "oracle.py";
    const auto in = dir / "oracle.in";
    std::ofstream(script) << program;
    std::ofstream(in) << input;
    return RunCommand("/usr/bin/python3 '" + script.string() + "' < '" + in.string() + "'", output);
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Sets element `index` of a tag's value in a little-endian TIFF's first directory, where
// the value lies in the entry or in the array it points to.
// GDAL's pixels of a file: band-sequential top-down bytes, a palette's indexes as their
// colours with `expand`.
inline std::string GdalPixels(const ScratchDir& dir, const std::filesystem::path& file, bool expand = false) {
    const std::filesystem::path raw = dir / "gdal.raw";
    EXPECT_TRUE(RunCommand("gdal_translate -q -of ENVI -co INTERLEAVE=BSQ " + std::string(expand ? "-expand rgb " : "") +
                           "'" + file.string() + "' '" + raw.string() + "' 2>/dev/null"));
    return ReadBytes(raw);
}

inline void SetTiffValue(std::string& tiff, uint16_t tag, uint32_t index, uint32_t value) {
    auto u16 = [&](size_t at) { return uint32_t(uint8_t(tiff[at])) | uint32_t(uint8_t(tiff[at + 1])) << 8; };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    const size_t ifd = u32(4);
    for (uint32_t e = 0; e < u16(ifd); ++e) {
        const size_t entry = ifd + 2 + 12 * e;
        if (u16(entry) != tag) continue;
        const uint32_t width = u16(entry + 2) == 3 ? 2 : 4;
        ASSERT_LT(index, u32(entry + 4));
        const size_t at = (u32(entry + 4) * width <= 4 ? entry + 8 : u32(entry + 8)) + index * width;
        for (uint32_t i = 0; i < width; ++i) tiff[at + i] = char((value >> (8 * i)) & 0xFF);
        return;
    }
    FAIL() << "no tag " << tag;
}

}  // namespace imagetest

namespace imagetest {

// A little-endian TIFF put together byte by byte, so that its strips or tiles can point
// wherever a test wants: `data` follows the header, and each strip or tile is an offset
// into it with a byte count.
struct CraftedTiff {
    uint32_t width = 0, height = 0;
    uint16_t compression = 1, bits = 8, samples = 1, photometric = 1, planar = 1;
    uint32_t rowsPerStrip = 0;               // strips
    uint32_t tileWidth = 0, tileLength = 0;  // tiles, when tileWidth is not 0
    std::string data;
    std::vector<std::pair<uint32_t, uint32_t>> striles;  // offset within data, byte count
};

inline std::string BuildTiff(const CraftedTiff& t) {
    struct Entry {
        uint16_t tag, type;
        std::vector<uint32_t> values;
    };
    std::vector<uint32_t> offsets, counts;
    for (const auto& [offset, count] : t.striles) offsets.push_back(8 + offset), counts.push_back(count);
    const bool tiled = t.tileWidth != 0;
    std::vector<Entry> entries = {{256, 4, {t.width}}, {257, 4, {t.height}},
                                  {258, 3, std::vector<uint32_t>(t.samples, t.bits)}, {259, 3, {t.compression}},
                                  {262, 3, {t.photometric}}};
    if (!tiled) entries.push_back({273, 4, offsets});
    entries.push_back({277, 3, {t.samples}});
    if (!tiled) entries.push_back({278, 4, {t.rowsPerStrip}}), entries.push_back({279, 4, counts});
    entries.push_back({284, 3, {t.planar}});
    if (tiled) {
        entries.push_back({322, 4, {t.tileWidth}});
        entries.push_back({323, 4, {t.tileLength}});
        entries.push_back({324, 4, offsets});
        entries.push_back({325, 4, counts});
    }
    std::string out("II*\0", 4);
    auto u16 = [&](uint32_t v) { out += char(v & 0xFF), out += char(v >> 8 & 0xFF); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    const uint32_t ifd = uint32_t(8 + t.data.size() + t.data.size() % 2);
    u32(ifd);
    out += t.data;
    if (t.data.size() % 2) out += '\0';
    u16(uint32_t(entries.size()));
    uint32_t arrays = ifd + 2 + 12 * uint32_t(entries.size()) + 4;
    std::string tail;
    for (const Entry& e : entries) {
        const uint32_t width = e.type == 3 ? 2 : 4;
        u16(e.tag), u16(e.type), u32(uint32_t(e.values.size()));
        std::string bytes;
        for (uint32_t v : e.values)
            for (uint32_t i = 0; i < width; ++i) bytes += char(v >> (8 * i) & 0xFF);
        if (bytes.size() <= 4) {
            bytes.resize(4, '\0');
            out += bytes;
        } else {
            u32(arrays);
            arrays += uint32_t(bytes.size());
            tail += bytes;
        }
    }
    u32(0);
    return out + tail;
}

}  // namespace imagetest
