#pragma once
// What ezdxf and GDAL read from a DXF file we wrote: second opinions for the writer tests.
#include <cmath>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "dxf_test_support.h"

namespace dxftest {

struct OracleEntity {
    std::string kind;  // LINE, POINT, 3DFACE, POLYLINE3D, POLYLINE2D, LWPOLYLINE, TEXT
    std::string layer;
    int colour = 0;
    std::vector<double> numbers;
    std::string textHex;
    int horizontal = 0, vertical = 0;  // of a TEXT: its justification (72, 73)
};

struct EzdxfReport {
    bool ran = false;
    int recoverErrors = -1, recoverFixes = -1, auditErrors = -1, auditFixes = -1;
    std::vector<OracleEntity> entities;
};

inline std::vector<std::string> SplitBars(const std::string& line) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(line);
    while (std::getline(in, part, '|')) parts.push_back(part);
    if (!line.empty() && line.back() == '|') parts.push_back("");
    return parts;
}

// Reads the script's records into r; with `files`, a report per file (FILE|<path> lines).
inline void ReadEzdxfRecords(const std::string& out, EzdxfReport& r, std::vector<EzdxfReport>* files = nullptr) {
    std::istringstream in(out);
    std::string line;
    EzdxfReport* at = &r;
    while (std::getline(in, line)) {
        const auto p = SplitBars(line);
        if (files && p.size() == 2 && p[0] == "FILE") {
            files->emplace_back();
            files->back().ran = r.ran;
            at = &files->back();
        } else if (p.size() == 3 && p[0] == "RECOVER") {
            at->recoverErrors = std::stoi(p[1]);
            at->recoverFixes = std::stoi(p[2]);
        } else if (p.size() == 3 && p[0] == "AUDIT") {
            at->auditErrors = std::stoi(p[1]);
            at->auditFixes = std::stoi(p[2]);
        } else if (p.size() == 5 || p.size() == 6) {
            OracleEntity e{p[0], p[1], std::stoi(p[2]), {}, p[4]};
            std::istringstream numbers(p[3]);
            double v;
            while (numbers >> v) e.numbers.push_back(v);
            if (p.size() == 6) std::istringstream(p[5]) >> e.horizontal >> e.vertical;
            at->entities.push_back(std::move(e));
        }
    }
}

// Several files in one run of the script (each run starts Python afresh): a report per file,
// none when the script failed.
inline std::vector<EzdxfReport> EzdxfReadFiles(const std::vector<std::filesystem::path>& files,
                                               const std::string& encoding = "cp932") {
    std::string command = "/usr/bin/python3 " + std::string(NOSTREL_SOURCE_DIR) + "/tests/dxf/ezdxf_dump.py --files " + encoding;
    for (const auto& f : files) command += " '" + f.string() + "'";
    EzdxfReport all;
    std::string out;
    all.ran = RunCommand(command + " 2>/dev/null", &out);
    std::vector<EzdxfReport> reports;
    if (all.ran) ReadEzdxfRecords(out, all, &reports);
    return reports;
}

// What a few lines of Python print for each file ezdxf has read (`perDocument` sees the
// drawing as `doc`, indented by four); nullopt when Python or ezdxf failed.
inline std::optional<std::string> EzdxfPrintsPerFile(const std::string& imports, const std::string& perDocument,
                                                     const std::vector<std::filesystem::path>& files) {
    std::string command = "/usr/bin/python3 -c 'import sys, ezdxf\n" + imports +
                          "for path in sys.argv[1:]:\n"
                          "    doc = ezdxf.readfile(path)\n" +
                          perDocument + "'";
    for (const auto& f : files) command += " '" + f.string() + "'";
    std::string out;
    if (!RunCommand(command + " 2>/dev/null", &out)) return std::nullopt;
    return out;
}

inline EzdxfReport EzdxfRead(const std::filesystem::path& file, const std::string& encoding = "cp932") {
    EzdxfReport r;
    std::string out;
    const std::string script = std::string(NOSTREL_SOURCE_DIR) + "/tests/dxf/ezdxf_dump.py";
    r.ran = RunCommand("/usr/bin/python3 " + script + " '" + file.string() + "' " + encoding + " 2>/dev/null", &out);
    ReadEzdxfRecords(out, r);
    return r;
}

inline std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (unsigned char c : bytes) {
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

// ogrinfo's features: geometry kind ("LINESTRING", "POINT", "POLYGON") and its numbers, and
// the Text field of labels. `env` is put before the command (DXF_ENCODING=...).
struct OgrFeature {
    std::string geometry;
    std::vector<double> numbers;
    std::string text;
};

inline std::vector<OgrFeature> OgrRead(const std::filesystem::path& file, const std::string& env = "") {
    std::vector<OgrFeature> features;
    std::string out;
    if (!RunCommand(env + " ogrinfo -al -q '" + file.string() + "' 2>/dev/null", &out)) return features;
    std::istringstream in(out);
    std::string line;
    OgrFeature current;
    bool open = false;
    while (std::getline(in, line)) {
        if (line.rfind("OGRFeature", 0) == 0) {
            if (open) features.push_back(current);
            current = OgrFeature{};
            open = true;
            continue;
        }
        const size_t t = line.find("Text (String) = ");
        if (t != std::string::npos) {
            current.text = line.substr(t + 16);
            continue;
        }
        const size_t paren = line.find('(');
        for (const char* g : {"LINESTRING", "POINT", "POLYGON"}) {
            const size_t at = line.find(g);
            if (at == std::string::npos || paren == std::string::npos || at > paren) continue;
            if (line.find("Style") != std::string::npos) continue;
            current.geometry = g;
            std::string coords = line.substr(paren);
            for (char& ch : coords)
                if (ch == '(' || ch == ')' || ch == ',') ch = ' ';
            std::istringstream c(coords);
            double v;
            while (c >> v) current.numbers.push_back(v);
            break;
        }
    }
    if (open) features.push_back(current);
    return features;
}

inline std::map<std::string, int> CountKinds(const std::vector<OracleEntity>& entities) {
    std::map<std::string, int> m;
    for (const auto& e : entities) ++m[e.kind];
    return m;
}

inline std::map<std::string, int> CountGeometries(const std::vector<OgrFeature>& features) {
    std::map<std::string, int> m;
    for (const auto& f : features) ++m[f.geometry];
    return m;
}

}  // namespace dxftest
