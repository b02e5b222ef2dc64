#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iconv.h>
#include <random>
#include <set>

#include "platform/clipboard.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/message_box.h"
#include "platform/replacing_file.h"
#include "platform/text_io.h"
#include "platform/utf8_character.h"
#include "../support/file_size_limit.h"
#include "../support/random_count.h"
#include "../support/sanitizers.h"

namespace fs = std::filesystem;

TEST(Encoding, Cp932RoundTripKeepsVendorCharacters) {
    // "あ" 0x82A0, circled digit one 0x8740 (CP932 only), roman numeral one 0x8754,
    // and a kanji whose trail byte is 0x5C ("表" 0x955C).
    const std::string cp932 = "A\x82\xA0\x87\x40\x87\x54\x95\x5C";
    const std::string utf8 = Cp932ToUtf8(cp932);
    EXPECT_EQ(utf8, "A\xE3\x81\x82\xE2\x91\xA0\xE2\x85\xA0\xE8\xA1\xA8");
    EXPECT_EQ(Utf8ToCp932(utf8), cp932);
}

TEST(Encoding, DamagedInputIsReplacedNotDropped) {
    EXPECT_EQ(Cp932ToUtf8("a\x81"), "a\xEF\xBF\xBD");           // cut lead byte
    EXPECT_EQ(Utf8ToCp932("x\xF0\x9F\x98\x80y"), "x?y");        // emoji has no CP932 code
}

// One character alone through glibc's iconv, the witness: false when it has no code for it.
bool IconvOne(const std::string& in, const char* to, const char* from, std::string& out) {
    iconv_t cd = iconv_open(to, from);
    char buf[16];
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = buf;
    size_t dstLeft = sizeof buf;
    const bool ok = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1) && srcLeft == 0 &&
                    iconv(cd, nullptr, nullptr, &dst, &dstLeft) != static_cast<size_t>(-1);
    iconv_close(cd);
    out.assign(buf, dst - buf);
    return ok;
}

// Random CP932 texts from every lead and trail range (the NEC row 13, NEC-selected and IBM
// extensions, user-defined rows, unassigned rows, half-width kana, the characters whose
// Unicode mapping differs between Shift-JIS tables), damaged with bytes no table defines
// and with lead bytes cut off their trail by a delimiter or line end. Each character read
// alone by iconv is the witness; an unreadable one is one U+FFFD and nothing after it is lost.
TEST(Encoding, Cp932TextsReadAsIconvReadsEachCharacter) {
    const int leads[][2] = {{0x81, 0x84}, {0x85, 0x86}, {0x87, 0x87}, {0x88, 0x9F}, {0xE0, 0xEA},
                            {0xEB, 0xEC}, {0xED, 0xEE}, {0xEF, 0xEF}, {0xF0, 0xF9}, {0xFA, 0xFC}};
    const int differing[] = {0x8160, 0x817C, 0x8161, 0x8191, 0x8192, 0x81CA, 0x815C, 0x815D, 0x8150, 0x8740, 0x8790,
                             0x879A, 0xEEF9, 0xFA54, 0xFA5B};
    const char delimiters[] = {',', '\n', '\r', ' ', '\t', '0', '"', '\0', 0x7F};
    std::mt19937 random(932);
    const int32_t count = testsupport::RandomCaseCount(400);
    for (int32_t k = 0; k < count; ++k) {
        std::string text;
        for (int n = 1 + static_cast<int>(random() % 12); n > 0; --n) {
            switch (random() % 7) {
                case 0: text += static_cast<char>(0x20 + random() % 0x5F); break;
                case 1: text += static_cast<char>(0xA1 + random() % 0x3F); break;  // half-width kana
                case 2: text += "\x80\xA0\xFD\xFE\xFF"[random() % 5]; break;
                case 3: {
                    const int c = differing[random() % std::size(differing)];
                    text += static_cast<char>(c >> 8);
                    text += static_cast<char>(c & 0xFF);
                    break;
                }
                case 4: {  // a lead byte cut off by what follows it
                    const auto& r = leads[random() % std::size(leads)];
                    text += static_cast<char>(r[0] + random() % (r[1] - r[0] + 1));
                    text += delimiters[random() % std::size(delimiters)];
                    break;
                }
                default: {
                    const auto& r = leads[random() % std::size(leads)];
                    text += static_cast<char>(r[0] + random() % (r[1] - r[0] + 1));
                    const int t = 0x40 + static_cast<int>(random() % 0xBC);  // 0x40-0xFB, 0x7F among them
                    text += static_cast<char>(t == 0x7F && random() % 2 ? 0xFC : t);
                    break;
                }
            }
        }
        if (random() % 4 == 0) text += "\x81\x82\x88\x9F\xE0\xFA\xFC"[random() % 7];  // cut at the end
        std::string want;
        for (size_t i = 0; i < text.size();) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            const unsigned char t = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
            const bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
            const size_t width = lead && ((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC)) ? 2 : 1;
            std::string one;
            want += IconvOne(text.substr(i, width), "UTF-8", "CP932", one) ? one : "\xEF\xBF\xBD";
            i += width;
        }
        ASSERT_EQ(Cp932ToUtf8(text), want) << k << " " << ::testing::PrintToString(text);
        ASSERT_EQ(IsCp932Text(text), want.find("\xEF\xBF\xBD") == std::string::npos) << k;
    }
}

// Random UTF-8 texts (names a peer wrote) with characters CP932 has no code for, the ones
// it maps from two Unicode forms (WAVE DASH and FULLWIDTH TILDE, the minus signs, the
// double bars), and damaged sequences: each character iconv cannot convert, or each
// longest start of one that breaks off, becomes one '?' and the bytes after it are kept.
// Whether the text is UTF-8 at all follows the same reading.
TEST(Encoding, Utf8TextsWrittenAsIconvWritesEachCharacter) {
    const char32_t characters[] = {0x301C, 0xFF5E, 0x2212, 0xFF0D, 0x2016, 0x2225, 0xA2, 0xA3, 0xAC, 0x2014,
                                   0x2015, 0xA5, 0x203E, 0x3042, 0x8868, 0x2460, 0x2160, 0xFF71, 0x7E8A, 0xE000,
                                   0x1F600, 0xE9, 0x20AC, 0x4E02, 0x10FFFF, 0xFFFD};
    const std::string broken[] = {"\xE3", "\xE3\x81", "\xF0\x9F", "\xF0\x9F\x98", "\x80", "\xBF", "\xC0\xAF",
                                  "\xC1", "\xE0\x80", "\xED\xA0", "\xF4\x90", "\xF5", "\xFF", "\xC3"};
    const char delimiters[] = {',', '\n', ' ', 'A', '\t', '0'};
    std::mt19937 random(65001);
    const int32_t count = testsupport::RandomCaseCount(400);
    for (int32_t k = 0; k < count; ++k) {
        std::string text;
        for (int n = 1 + static_cast<int>(random() % 10); n > 0; --n) {
            if (random() % 3 == 0) {
                text += broken[random() % std::size(broken)];
                text += delimiters[random() % std::size(delimiters)];
                continue;
            }
            const char32_t c = random() % 2 ? characters[random() % std::size(characters)]
                                            : static_cast<char32_t>(0x20 + random() % 0x5F);
            if (c < 0x80) text += static_cast<char>(c);
            else if (c < 0x800) text += {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
            else if (c < 0x10000)
                text += {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
                         static_cast<char>(0x80 | (c & 0x3F))};
            else
                text += {static_cast<char>(0xF0 | c >> 18), static_cast<char>(0x80 | (c >> 12 & 0x3F)),
                         static_cast<char>(0x80 | (c >> 6 & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
        }
        if (random() % 4 == 0) text += broken[random() % 4];  // cut at the end
        // The witness reads UTF-8 as Unicode defines it: a character whose bytes all fit,
        // else one replacement for the longest start that could still become one.
        std::string want;
        bool replaced = false, illFormed = false;
        for (size_t i = 0; i < text.size();) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            const size_t length = c < 0x80 ? 1 : c < 0xC2 ? 0 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : c < 0xF5 ? 4 : 0;
            size_t good = 1;
            char32_t code = length <= 1 ? c : c & (0xFF >> (length + 1));
            for (; length > 1 && good < length && i + good < text.size(); ++good) {
                const unsigned char t = static_cast<unsigned char>(text[i + good]);
                if ((t & 0xC0) != 0x80) break;
                code = code << 6 | (t & 0x3F);
                // Overlong, surrogate or past U+10FFFF shows by the second byte.
                const char32_t least = length == 3 ? 0x800 : 0x10000;
                if (good == 1 && length > 2) {
                    const char32_t top = code << (6 * (length - 2));
                    const char32_t most = top | ((1u << (6 * (length - 2))) - 1);
                    if (most < least || top > 0x10FFFF || (top >= 0xD800 && top <= 0xDFFF)) break;
                }
            }
            if (length == 0 || good < length) {
                want += '?';
                replaced = illFormed = true;
                i += std::max<size_t>(good, 1);
                continue;
            }
            std::string one;
            if (IconvOne(text.substr(i, length), "CP932", "UTF-8", one)) {
                want += one;
            } else {
                want += '?';
                replaced = true;
            }
            i += length;
        }
        ASSERT_EQ(Utf8ToCp932(text), want) << k << " " << ::testing::PrintToString(text);
        ASSERT_EQ(Cp932HasEvery(text), !replaced) << k;
        ASSERT_EQ(IsValidUtf8(text), !illFormed) << k;
    }
}

// One character read at a time: its code point and length, or for bytes that are no
// character -1 and the longest start that could still have become one.
TEST(Encoding, Utf8CharacterReadOneAtATime) {
    struct Case {
        std::string text;
        int32_t codePoint;
        size_t length;
    };
    const Case cases[] = {
        {"A", 'A', 1},
        {std::string(1, '\0'), 0, 1},
        {"\x7F", 0x7F, 1},
        {"\xC2\x80", 0x80, 2},
        {"\xDF\xBF", 0x7FF, 2},
        {"\xE0\xA0\x80", 0x800, 3},
        {"\xE8\xA1\xA8", 0x8868, 3},  // 表
        {"\xED\x9F\xBF", 0xD7FF, 3},
        {"\xEE\x80\x80", 0xE000, 3},
        {"\xEF\xBF\xBD", 0xFFFD, 3},
        {"\xF0\x90\x80\x80", 0x10000, 4},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
        {"\xE3\x81\x82x", 0x3042, 3},  // what follows is not read
        // Overlong forms.
        {"\xC0\xAF", -1, 1},
        {"\xC1\xBF", -1, 1},
        {"\xE0\x80\xAF", -1, 1},
        {"\xE0\x9F\xBF", -1, 1},
        {"\xF0\x80\x80\xAF", -1, 1},
        {"\xF0\x8F\xBF\xBF", -1, 1},
        // Surrogates and codes past U+10FFFF.
        {"\xED\xA0\x80", -1, 1},
        {"\xED\xBF\xBF", -1, 1},
        {"\xF4\x90\x80\x80", -1, 1},
        {"\xF5\x80\x80\x80", -1, 1},
        {"\xFF", -1, 1},
        // Stray trail bytes, a character broken off by another byte.
        {"\x80", -1, 1},
        {"\xBF\xBF", -1, 1},
        {"\xE3\x81" "A", -1, 2},
        {"\xF0\x9F\x98,", -1, 3},
        {"\xC3\xC3\xA9", -1, 1},
        // Cut at the end of the text.
        {"\xC3", -1, 1},
        {"\xE3", -1, 1},
        {"\xE3\x81", -1, 2},
        {"\xF0\x9F", -1, 2},
        {"\xF0\x9F\x98", -1, 3},
    };
    for (const Case& c : cases) {
        const Utf8Character got = ReadUtf8Character(c.text, 0);
        EXPECT_EQ(got.codePoint, c.codePoint) << ::testing::PrintToString(c.text);
        EXPECT_EQ(got.length, c.length) << ::testing::PrintToString(c.text);
        // Read from the middle of a text, the bytes before it change nothing.
        const Utf8Character inside = ReadUtf8Character("ab" + c.text, 2);
        EXPECT_EQ(inside.codePoint, c.codePoint);
        EXPECT_EQ(inside.length, c.length);
        EXPECT_EQ(IsValidUtf8(c.text.substr(0, c.length)), c.codePoint >= 0);
    }
}

TEST(MessageBox, HeadlessGivesDefaultAnswerAndRecords) {
    ClearRecordedMessages();
    struct Case { int buttons; int want; };
    const Case cases[] = {
        {msg::kOk, msg::kIdOk},
        {msg::kYesNo, msg::kIdYes},
        {msg::kYesNo | msg::kDefButton2, msg::kIdNo},
        {msg::kYesNoCancel | msg::kDefButton3, msg::kIdCancel},
        {msg::kOkCancel | msg::kIconQuestion, msg::kIdOk},
    };
    for (const Case& c : cases) EXPECT_EQ(ShowMessage("t", "c", c.buttons), c.want) << c.buttons;
    QueueMessageAnswer(msg::kIdNo);
    EXPECT_EQ(ShowMessage("queued", "", msg::kYesNo), msg::kIdNo);
    ASSERT_EQ(RecordedMessages().size(), 6u);
    EXPECT_EQ(RecordedMessages().back().text, "queued");
}

// A long session shows many messages: the record stays bounded while the count of
// shown messages, which steps compare to learn whether they told the user, keeps going.
TEST(MessageBox, RecordStaysBoundedAndCountKeepsGoing) {
    ClearRecordedMessages();
    const size_t before = ShownMessageCount();
    for (int i = 0; i < 20000; ++i) ShowMessage(std::to_string(i));
    EXPECT_EQ(ShownMessageCount() - before, 20000u);
    EXPECT_LE(RecordedMessages().size(), 4096u);
    EXPECT_GE(RecordedMessages().size(), 1000u);
    EXPECT_EQ(RecordedMessages().back().text, "19999");
    ClearRecordedMessages();
}

class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("nostrel_platform_" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    fs::path m_dir;
};

TEST_F(TempDirTest, LinesAreWrittenWithCrLfAndReadInAnyForm) {
    TextFileWriter w(m_dir / "a.txt");
    w.WriteLine("one");
    w.PrintLine("%5.2f|%d", 1.5, 7);
    ASSERT_TRUE(w.Close());
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(m_dir / "a.txt", bytes));
    EXPECT_EQ(bytes, "one\r\n 1.50|7\r\n");

    ASSERT_TRUE(WriteFileBytes(m_dir / "b.txt", std::string("crlf\r\nlf\n\nlast\rno-end")));
    std::FILE* f = std::fopen((m_dir / "b.txt").c_str(), "rb");
    std::vector<std::string> lines;
    std::string line;
    while (ReadTextLine(f, line)) lines.push_back(line);
    std::fclose(f);
    EXPECT_EQ(lines, (std::vector<std::string>{"crlf", "lf", "", "last", "no-end"}));
}

TEST_F(TempDirTest, WriterReportsFailure) {
    TextFileWriter w(m_dir / "missing-folder" / "x.txt");
    w.WriteLine("x");
    EXPECT_FALSE(w.Close());
    if (fs::exists("/dev/full")) {
        TextFileWriter full("/dev/full");
        full.WriteRaw(std::string(100000, 'x'));
        EXPECT_FALSE(full.Close());
    }
}

// Two files that belong together are both new or both as they were: a write of either that
// fails, or a second that cannot take its place, leaves the first file there was (or none)
// and no file beside them.
TEST_F(TempDirTest, PairOfFilesIsReplacedWholeOrNotAtAll) {
    enum Fault { kNone, kSecondWriteFails, kFirstWriteFails, kSecondNameTaken, kFirstNameTaken };
    struct Case {
        Fault fault;
        bool hadFiles;
        ReplacingFile::Result result;
    };
    const Case cases[] = {
        {kNone, true, ReplacingFile::kReplaced},          {kNone, false, ReplacingFile::kReplaced},
        {kSecondWriteFails, true, ReplacingFile::kWriteFailed},
        {kFirstWriteFails, true, ReplacingFile::kWriteFailed},
        {kSecondNameTaken, true, ReplacingFile::kReplaceFailed},
        {kSecondNameTaken, false, ReplacingFile::kReplaceFailed},
        {kFirstNameTaken, true, ReplacingFile::kReplaceFailed},
    };
    const fs::path first = m_dir / "pair.ct2", second = m_dir / "pair.ct1";
    for (const Case& t : cases) {
        SCOPED_TRACE(testing::Message() << t.fault << " " << t.hadFiles);
        for (const fs::path& p : {first, second}) fs::remove_all(p);
        if (t.hadFiles) {
            ASSERT_TRUE(WriteFileBytes(first, "old first"));
            ASSERT_TRUE(WriteFileBytes(second, "old second"));
        }
        fs::path taken;
        {
            ReplacingFile a(first), b(second);
            ASSERT_TRUE(a.IsOpen());
            ASSERT_TRUE(b.IsOpen());
            a.Writer().WriteRaw("new first");
            // Past the size limit the write fails when the bytes reach the file.
            {
                testsupport::FileSizeLimit full(4);
                TextFileWriter* failing = t.fault == kFirstWriteFails    ? &a.Writer()
                                          : t.fault == kSecondWriteFails ? &b.Writer()
                                                                         : nullptr;
                if (failing) {
                    failing->WriteRaw(std::string(100000, 'x'));
                    failing->Flush();
                }
            }
            b.Writer().WriteRaw("new second");
            taken = t.fault == kSecondNameTaken ? second : t.fault == kFirstNameTaken ? first : fs::path();
            if (!taken.empty()) {
                fs::remove(taken);
                fs::create_directories(taken / "held");
            }
            EXPECT_EQ(CommitPair(a, b), t.result);
        }
        const bool replaced = t.result == ReplacingFile::kReplaced;
        std::string bytes;
        for (const auto& [path, name] : {std::pair{first, std::string("first")}, std::pair{second, std::string("second")}}) {
            if (path == taken) {
                EXPECT_TRUE(fs::is_directory(path));
            } else if (replaced) {
                ASSERT_TRUE(ReadFileBytes(path, bytes)) << name;
                EXPECT_EQ(bytes, "new " + name);
            } else if (t.hadFiles) {
                ASSERT_TRUE(ReadFileBytes(path, bytes)) << name;
                EXPECT_EQ(bytes, "old " + name);
            } else {
                EXPECT_FALSE(fs::exists(path)) << name;
            }
        }
        int files = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(m_dir)) ++files;
        EXPECT_EQ(files, t.hadFiles || replaced ? 2 : taken.empty() ? 0 : 1);
    }
}

// Files that belong together, three of them, the middle one new: each in turn whose name a
// folder takes once its temporary is made (so that only its rename fails) leaves every file
// as it was, the new one not there, the failing one named; the middle whose write fails on a
// full disk the same.
TEST_F(TempDirTest, SetOfFilesIsReplacedWholeOrNotAtAll) {
    const fs::path paths[] = {m_dir / "set.alg", m_dir / "set.rsn", m_dir / "set.qdn"};
    for (int fault = -1; fault < 4; ++fault) {
        SCOPED_TRACE(fault);  // -1 none; 0 to 2 that name taken; 3 the middle write fails
        for (const fs::path& p : paths) fs::remove_all(p);
        ASSERT_TRUE(WriteFileBytes(paths[0], "old 0"));
        ASSERT_TRUE(WriteFileBytes(paths[2], "old 2"));
        size_t failedAt = 99;
        ReplacingFile::Result result;
        {
            ReplacingFile a(paths[0]), b(paths[1]), c(paths[2]);
            ReplacingFile* set[] = {&a, &b, &c};
            for (size_t i = 0; i < 3; ++i) {
                ASSERT_TRUE(set[i]->IsOpen());
                set[i]->Writer().WriteRaw("new " + std::to_string(i));
            }
            if (fault == 3) {
                testsupport::FileSizeLimit full(4);
                b.Writer().WriteRaw(std::string(100000, 'x'));
                b.Writer().Flush();
            }
            if (fault >= 0 && fault < 3) {
                fs::remove(paths[fault]);
                fs::create_directories(paths[fault] / "held");
            }
            result = CommitAll({&a, &b, &c}, &failedAt);
        }
        EXPECT_EQ(result, fault < 0 ? ReplacingFile::kReplaced : fault == 3 ? ReplacingFile::kWriteFailed
                                                                           : ReplacingFile::kReplaceFailed);
        if (fault >= 0) {
            EXPECT_EQ(failedAt, fault == 3 ? 1u : static_cast<size_t>(fault));
        }
        for (int i = 0; i < 3; ++i) {
            if (i == fault) continue;
            std::string bytes;
            const bool there = ReadFileBytes(paths[i], bytes);
            if (fault < 0) {
                EXPECT_EQ(bytes, "new " + std::to_string(i)) << i;
            } else if (i == 1) {
                EXPECT_FALSE(there);
            } else {
                EXPECT_EQ(bytes, "old " + std::to_string(i)) << i;
            }
        }
        EXPECT_TRUE(testsupport::TemporariesLeftIn(m_dir).empty());
    }
}

// A whole file written over one already there: a write that fails (a full disk) or a
// temporary that cannot be made leaves the old file as it was; the replacement keeps the
// file's permissions and a link to it; a device is written directly. The user's own files
// beside it, whatever their names, are never taken for the temporary.
TEST_F(TempDirTest, FileWrittenOverAnotherReplacesItOnlyWhenComplete) {
    const fs::path path = m_dir / "kept.txt";
    ASSERT_TRUE(WriteFileBytes(path, "old text\r\n"));
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    {
        testsupport::FileSizeLimit full(4);
        EXPECT_FALSE(WriteFileBytes(path, "new text that does not fit\r\n"));
    }
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(path, bytes));
    EXPECT_EQ(bytes, "old text\r\n");

    const fs::path crowded = m_dir / testsupport::NameWithoutRoomForATemporary(".txt");
    std::ofstream(crowded, std::ios::binary) << "old text\r\n";
    EXPECT_FALSE(ReplacingFile(crowded).IsOpen());
    EXPECT_FALSE(WriteFileBytes(crowded, "new"));
    ASSERT_TRUE(ReadFileBytes(crowded, bytes));
    EXPECT_EQ(bytes, "old text\r\n");
    fs::remove(crowded);

    // Names a temporary might have had: a file, a folder, a link to a file.
    std::ofstream(m_dir / "kept.txt.saving", std::ios::binary) << "the user's own";
    fs::create_directory(m_dir / "kept.txt.tmp");
    std::ofstream(m_dir / "own.txt", std::ios::binary) << "the user's own";
    fs::create_symlink(m_dir / "own.txt", m_dir / "kept.txt.XXXXXX");
    ASSERT_TRUE(WriteFileBytes(path, "newer text\r\n"));
    ASSERT_TRUE(ReadFileBytes(path, bytes));
    EXPECT_EQ(bytes, "newer text\r\n");
    for (const char* own : {"kept.txt.saving", "own.txt"}) {
        ASSERT_TRUE(ReadFileBytes(m_dir / own, bytes)) << own;
        EXPECT_EQ(bytes, "the user's own") << own;
    }
    EXPECT_TRUE(fs::is_directory(m_dir / "kept.txt.tmp"));
    EXPECT_TRUE(fs::is_symlink(m_dir / "kept.txt.XXXXXX"));

    fs::create_symlink(path, m_dir / "link.txt");
    ASSERT_TRUE(WriteFileBytes(m_dir / "link.txt", "new"));
    EXPECT_TRUE(fs::is_symlink(m_dir / "link.txt"));
    ASSERT_TRUE(ReadFileBytes(path, bytes));
    EXPECT_EQ(bytes, "new");
    EXPECT_EQ(fs::status(path).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_TRUE(WriteFileBytes("/dev/null", "x"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    // A new file gets the permissions of one plainly created beside it.
    std::ofstream(m_dir / "plain.txt") << "x";
    ASSERT_TRUE(WriteFileBytes(m_dir / "new.txt", "x"));
    EXPECT_EQ(fs::status(m_dir / "new.txt").permissions(), fs::status(m_dir / "plain.txt").permissions());

    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_dir)) names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"kept.txt", "kept.txt.saving", "kept.txt.tmp", "kept.txt.XXXXXX",
                                            "own.txt", "link.txt", "plain.txt", "new.txt"}));
}

TEST_F(TempDirTest, CompanionsAreFoundWhateverTheCase) {
    std::ofstream(m_dir / "site.tri") << "x";
    std::ofstream(m_dir / "SITE.BND") << "x";
    EXPECT_EQ(FindCompanion(m_dir / "site.RND", ".TRI").filename(), "site.tri");
    // The extension in any case, the base name only as the document's own.
    EXPECT_TRUE(FindCompanion(m_dir / "site.RND", ".bnd").empty());
    EXPECT_EQ(FindCompanion(m_dir / "SITE.RND", ".bnd").filename(), "SITE.BND");
    EXPECT_TRUE(FindCompanion(m_dir / "site.RND", ".HOL").empty());
    EXPECT_TRUE(RemoveCompanion(m_dir / "site.RND", ".TRI"));
    EXPECT_FALSE(fs::exists(m_dir / "site.tri"));
}

TEST(Folders, TempFolderIsPerInstanceAndRemoved) {
    const fs::path t = TempFolder();
    EXPECT_TRUE(fs::is_directory(t));
    EXPECT_EQ(TempFolder(), t);
    RemoveTempFolder();
    EXPECT_FALSE(fs::exists(t));
}

TEST(Clipboard, HeadlessKeepsBytes) {
    ASSERT_TRUE(SetClipboardText("a\tb\r\n\x82\xA0"));
    EXPECT_EQ(GetClipboardText(), "a\tb\r\n\x82\xA0");
}

// The test code is shared by the plain and the sanitized programs: the question must get
// each program's own answer, judged by the runtime libraries the process has mapped.
TEST(TestPrograms, KnowWhetherTheyRunUnderTheSanitizers) {
    std::ifstream maps("/proc/self/maps");
    ASSERT_TRUE(maps) << "no /proc/self/maps";
    bool asanMapped = false;
    for (std::string line; std::getline(maps, line);)
        asanMapped = asanMapped || line.find("libasan") != std::string::npos;
    EXPECT_EQ(testsupport::UnderSanitizers(), asanMapped);
}
