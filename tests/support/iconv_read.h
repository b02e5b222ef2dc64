#pragma once
// A file read by glibc's iconv, a reader of CP932 no one here wrote.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/text_io.h"

namespace testsupport {

// The file converted from CP932 to UTF-8: false when iconv refuses a byte of it.
inline bool IconvCp932ToUtf8(const std::filesystem::path& file, std::string* utf8) {
    const std::filesystem::path out = file.string() + ".utf8";
    if (std::system(("iconv -f CP932 -t UTF-8 '" + file.string() + "' > '" + out.string() + "' 2>/dev/null").c_str()) != 0)
        return false;
    return ReadFileBytes(out, *utf8);
}

}  // namespace testsupport
