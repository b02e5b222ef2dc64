/*
 * Closes, raises and starts the suite's sibling programs, finding each one by its window class or
 * by its file in the program folder. kRows maps each frame command to a window class, a program,
 * the kind of argument it takes and three failure texts. RegisterSiblingCommands binds each row's
 * command to RunSiblingCommand, which calls the hooks for a save, a conversion or a file choice as
 * the row needs. LaunchSiblingProgram then starts the program through StartSiblingProgram and
 * StartProgramInFolder, and shows the text that SiblingStartMessage picks for the result.
 * kSiblingStarted means either a new start or an existing window raised.
 */
#include "shell/sibling_programs.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/message_box.h"
#include "model/terrain_data.h"
#include "platform/file_dialog.h"
#include "platform/window_registry.h"
#include "shell/command_table.h"
#include "shell/work_folder.h"

namespace {
// An absent window gets no message. The send waits at most kSiblingCloseTimeoutMs for an answer.
void CloseSibling(const std::string& className) {
    if (!FindWindowClass(className)) return;
    SendWindowMessage(className, wm::kCommand, cmd::kAppExit, 0, kSiblingCloseTimeoutMs);
}
}  // namespace

void ClosePlottingProgram() { CloseSibling("HOL_VAN"); }

void CloseSectionPrograms() {
    for (const char* className : {"OVK_KELBRA", "OVK_LOMVIT", "OVK_FENTAL", "OVK_BRISKA"})
        CloseSibling(className);
}

int FindRunningSectionProgram(int kind) {
    struct Program {
        const char* className;
        const char* message;
    };
    static constexpr Program kPrograms[] = {{"OVK_KELBRA", "横断テキスト起動中です\n"},
                                            {"OVK_LOMVIT", "縦断計画起動中です\n"},
                                            {"OVK_FENTAL", "縦断図起動中です\n"},
                                            {"OVK_BRISKA", "横断図起動中です\n"}};
    // n runs from 1 to 4 and indexes kPrograms at n - 1. For example, with kind 3 and KELBRA
    // running, its message is shown, it is raised and 1 is returned. With kind 1, KELBRA is
    // skipped. Only the first match found is reported.
    for (int n = 1; n <= 4; ++n) {
        if (n == kind || !FindWindowClass(kPrograms[n - 1].className)) continue;
        ShowMessage(kPrograms[n - 1].message, "", msg::kOk | msg::kIconInformation);
        RaiseWindowClass(kPrograms[n - 1].className);
        return n;
    }
    return 0;
}

extern char** environ;

namespace {
// The program's file in the program folder; kSiblingStarted when it is there and can run,
// else the result a start would give.
int FindProgramInFolder(const std::string& program, std::filesystem::path& exe) {
    namespace fs = std::filesystem;
    const fs::path folder = ProgramFolder();
    std::error_code ec;
    // The error_code overloads keep filesystem errors from throwing. A missing folder gives
    // kSiblingPathNotFound before any file lookup.
    if (!fs::is_directory(folder, ec)) return kSiblingPathNotFound;
    std::string stem = program;
    // For "HOLVAN.exe", "HOLVAN" is looked for first and then "HOLVAN.exe", both without regard to
    // case. A bare ".exe" is not stripped because the size must exceed 4.
    if (stem.size() > 4 && EqualsNoCase(stem.substr(stem.size() - 4), ".exe")) stem.resize(stem.size() - 4);
    for (const std::string& name : {stem, program}) {
        exe = FindFileNoCase(folder / name);
        if (!exe.empty()) break;
    }
    if (exe.empty()) return kSiblingNotFound;
    // A match that is not a regular file, or that lacks execute permission, counts as a bad
    // format, not as not found.
    if (!fs::is_regular_file(exe, ec) || access(exe.c_str(), X_OK) != 0) return kSiblingBadFormat;
    return kSiblingStarted;
}
}  // namespace

int StartProgramInFolder(const std::string& program, const std::vector<std::string>& arguments) {
    namespace fs = std::filesystem;
    const fs::path folder = ProgramFolder();
    fs::path exe;
    // A failed lookup returns its result code without spawning anything.
    if (const int found = FindProgramInFolder(program, exe); found != kSiblingStarted) return found;
    // The program starts in the program folder; each argument is one word of its own.
    std::vector<std::string> args{exe.string()};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The argv pointers point into the strings held by args. They are taken only after every
    // insert, so no reallocation can invalidate them, and args must stay unchanged until
    // posix_spawn returns.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    // posix_spawn reports failure through its return value, not through errno.
    const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc == 0) {
        // The thread captures only the pid, so it can outlive this call and reap the child
        // whenever it exits.
        std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();  // no zombie left behind
        return kSiblingStarted;
    }
    // ENOMEM and EAGAIN map to resources, ENOENT maps to not found, and every other error maps to
    // bad format.
    if (rc == ENOMEM || rc == EAGAIN) return kSiblingNoResources;
    if (rc == ENOENT) return kSiblingNotFound;
    return kSiblingBadFormat;
}

int StartSiblingProgram(const std::string& className, const std::string& program, const std::string& argument) {
    // A running sibling is brought forward; a second copy is not started.
    if (FindWindowClass(className)) {
        RaiseWindowClass(className);
        return kSiblingStarted;
    }
    // The argument is one word, as the quoted path of the Windows command line was.
    std::vector<std::string> arguments;
    // An empty argument passes no word at all, rather than an empty word.
    if (!argument.empty()) arguments.push_back(argument);
    return StartProgramInFolder(program, arguments);
}

namespace {
using A = SiblingArgument;
// Expands to the three failure texts in the order notFound, pathNotFound, badFormat. It is
// undefined after the earthwork row.
#define PLOTTING "作画プログラムはインストールされていません。", "作画プログラムのパスが見つかりません。", \
                 "作画プログラムファイルが異常です。"

// FindSiblingProgramRow returns the first row with a matching command. HOLVAN.exe serves both
// 32821 and 32890, each with a different argument kind.
const SiblingProgramRow kRows[] = {
    {32839, "横断図作図", "OnCrossSectionDrawing", "OVK_BRISKA", "BRISKA.exe", A::kNone, PLOTTING},
    {32840, "縦断図作図", "OnLongSectionDrawing", "OVK_FENTAL", "FENTAL.exe", A::kNone, PLOTTING},
    {32821, "", "OnSliceContourPlot", "HOL_VAN", "HOLVAN.exe", A::kDataPath, PLOTTING},
    {32953, "横断テキスト編集", "OnCrossSectionTextEdit", "OVK_KELBRA", "KELBRA.exe", A::kNone,
     "横断プログラムはインストールされていません。", "横断プログラムのパスが見つかりません。",
     "横断プログラムファイルが異常です。"},
    {32904, "縦断計画", "OnVerticalPlan", "OVK_LOMVIT", "LOMVIT.exe", A::kNone,
     "縦断計画はインストールされていません。", "縦断計画プログラムのパスが見つかりません。",
     "縦断計画プログラムファイルが異常です。"},
    {32902, "拡幅片勾配登録", "OnWideningSuperelevation", "OVK_MIRDAX", "MIRDAX.exe", A::kNone,
     "拡幅・片勾配登録はインストールされていません。", "拡幅・片勾配登録プログラムのパスが見つかりません。",
     "拡幅・片勾配登録プログラムファイルが異常です。"},
    {32906, "定規図", "OnTypicalSection", "OVK_NAVRUS", "NAVRUS.exe", A::kNone,
     "定規図登録はインストールされていません。", "定規図登録プログラムのパスが見つかりません。",
     "定規図登録プログラムファイルが異常です。"},
    {32907, "横断計画", "OnCrossSectionPlan", "OVK_PELTAR", "PELTAR.exe", A::kNone,
     "横断計画はインストールされていません。", "横断計画プログラムのパスが見つかりません。",
     "横断計画プログラムファイルが異常です。"},
    {32908, "ﾃｸｽﾁｬ鳥瞰図", "OnTexturedBirdsEye", "RASKOV8_95", "RASKOV-GL.exe", A::kNone,
     "テクスチャー鳥瞰図はインストールされていません。", "テクスチャー鳥瞰図プログラムのパスが見つかりません。",
     "テクスチャー鳥瞰図プログラムファイルが異常です。"},
    // The plan drawing program shares the bird's-eye class: while either runs, that one
    // is brought forward.
    {32910, "平面図作図", "OnPlanDrawing", "RASKOV8_95", "SOLWIK.exe", A::kNone, PLOTTING},
    {32987, "ビデオ鳥瞰図", "OnVideoBirdsEye", "RASKOV_DX", "RASKOV-DX.exe", A::kNone,
     "ビデオ鳥瞰図はインストールされていません。", "ビデオ鳥瞰図プログラムのパスが見つかりません。",
     "ビデオ鳥瞰図プログラムファイルが異常です。"},
    {33000, "データクリーナ", "OnDataCleaner", "TIRMEL", "TIRMEL.exe", A::kNone,
     "データクリーナはインストールされていません。", "データクリーナプログラムのパスが見つかりません。",
     "データクリーナプログラムファイルが異常です。"},
    {32995, "ＴＩＮデータ変換", "OnTinDataConversion", "VOSKEL", "VOSKEL.exe", A::kNone,
     "TINデータ変換はインストールされていません。", "ＴＩＮデータ変換プログラムのパスが見つかりません。",
     "ＴＩＮデータ変換プログラムファイルが異常です。"},
    {33058, "XYZ メッシュ", "OnXyzToMesh", "wendrop", "wendrop.exe", A::kNone,
     "XYZメッシュはインストールされていません。", "XYZメッシュプログラムのパスが見つかりません",
     "XYZメッシュプログラムファイルが異常です。"},
    {32999, "座標変換ユーティリティ", "OnCoordinateConversion", "YARFEL", "YARFEL.exe", A::kNone,
     "座標変換ユーティリティはインストールされていません。",
     "座標変換ユーティリティプログラムのパスが見つかりません。",
     "座標変換ユーティリティプログラムファイルが異常です。"},
    {33014, "標高差RNDファイル作成", "OnElevationDifferenceRnd", "ZOLMIR", "ZOLMIR.exe", A::kNone,
     "標高差出力ツールはインストールされていません", "標高差出力ツールのパスが見つかりません",
     "標高差出力プログラムファイルが異常です。"},
    {32890, "ﾒｯｼｭ作図", "OnMeshDrawing", "HOL_VAN", "HOLVAN.exe", A::kChosenFile, PLOTTING},
    {32905, "ｸﾞﾗﾌ作図", "OnGraphDrawing", "OVK_JUSTEM", "JUSTEM.exe", A::kChosenFile,
     "グラフプログラムはインストールされていません。", "グラフプログラムのパスが見つかりません。",
     "グラフプログラムファイルが異常です。"},
};
}  // namespace

// This row lies outside kRows, so FindSiblingProgramRow never returns it and no handler is
// registered for it. RunSiblingCommand uses it only when the dialog for 32839 returns
// kChoiceEarthwork.
const SiblingProgramRow kCrossSectionEarthworkRow = {
    32839, "横断図作図", "OnCrossSectionDrawing", "OVK_DORVEN", "DORVEN.exe", A::kNone, PLOTTING};
#undef PLOTTING

std::span<const SiblingProgramRow> SiblingProgramRows() { return kRows; }

const SiblingProgramRow* FindSiblingProgramRow(int command) {
    for (const SiblingProgramRow& row : kRows)
        if (row.command == command) return &row;
    return nullptr;
}

// kSiblingStarted and any other unlisted result give an empty text, which LaunchSiblingProgram
// does not show.
std::string SiblingStartMessage(const SiblingProgramRow& row, int result) {
    switch (result) {
    case kSiblingNoResources: return "メモリ不足で実行できません。";
    case kSiblingNotFound: return row.notFound;
    case kSiblingPathNotFound: return row.pathNotFound;
    case kSiblingBadFormat: return row.badFormat;
    default: return "";
    }
}

std::string PlottingProgramStartMessage(int result) {
    // Command 32821 is in kRows, so the dereference finds a row.
    return SiblingStartMessage(*FindSiblingProgramRow(32821), result);
}

bool SiblingProgramAvailable(const SiblingProgramRow& row) {
    // A running window counts as available without checking the file.
    if (FindWindowClass(row.className)) return true;
    std::filesystem::path exe;
    const int found = FindProgramInFolder(row.program, exe);
    if (found == kSiblingStarted) return true;
    ShowMessage(SiblingStartMessage(row, found), "", msg::kOk | msg::kIconError);
    return false;
}

int LaunchSiblingProgram(const SiblingProgramRow& row, const std::string& argument) {
    const int result = StartSiblingProgram(row.className, row.program, argument);
    const std::string text = SiblingStartMessage(row, result);
    if (!text.empty()) ShowMessage(text, "", msg::kOk | msg::kIconError);
    return result;
}

void RunSiblingCommand(int command, const SiblingCommandHooks& hooks) {
    const SiblingProgramRow* row = FindSiblingProgramRow(command);
    if (!row) return;
    if (command == 32839) {
        // The choice comes first, also when a program already runs: it decides which one
        // is brought forward.
        const int choice = hooks.chooseCrossSection ? hooks.chooseCrossSection() : kChoiceCancel;
        LaunchSiblingProgram(choice == kChoiceEarthwork ? kCrossSectionEarthworkRow : *row);
        return;
    }
    // For kNone rows, StartSiblingProgram itself raises a running window.
    if (row->argument == SiblingArgument::kNone) {
        LaunchSiblingProgram(*row);
        return;
    }
    // For rows with an argument, a running window is raised before any availability check,
    // question, save or dialog.
    if (FindWindowClass(row->className)) {
        RaiseWindowClass(row->className);
        return;
    }
    // A missing program is said before any question or file dialog.
    if (!SiblingProgramAvailable(*row)) return;
    if (row->argument == SiblingArgument::kDataPath) {
        if (ShowMessage("上書き保存してよろしいですか", "", msg::kYesNo | msg::kIconQuestion) !=
            msg::kIdYes)
            return;
        // Without sendFrameCommand no save is sent. Without documentSaved the document counts as
        // saved.
        if (hooks.sendFrameCommand) hooks.sendFrameCommand(cmd::kFileSave);
        // The plotting program reads the saved file: after a failed or refused save it
        // would show stale data, so nothing more happens.
        if (hooks.documentSaved && !hooks.documentSaved()) return;
        // The count is read before command 32900 and compared after it. An unchanged count means
        // the conversion wrote no file. Without this hook the check is skipped.
        const int32_t converted = hooks.sliceConversionsWritten ? hooks.sliceConversionsWritten() : 0;
        if (hooks.sendFrameCommand) hooks.sendFrameCommand(32900);
        // Nor after a conversion that failed (it said so): the contours it reads are older.
        if (hooks.sliceConversionsWritten && hooks.sliceConversionsWritten() == converted) return;
        LaunchSiblingProgram(*row, g_currentDataPath);
        return;
    }
    FileDialogRequest request;
    request.folder = g_workFolder;
    // Command 32890 accepts both .MSH and .MVO files. The other chosen-file row, 32905, offers
    // only .MVO.
    if (command == 32890) {
        request.title = "メッシュデータ読み込み";
        request.filter = "メッシュファイルすべて|*.MSH;*.MVO|メッシュ標高ファイル|*.MSH|"
                         "メッシュ土量ファイル|*.MVO|すべてのファイル|*.*|";
    } else {
        request.title = "メッシュ土量データ読み込み";
        request.filter = "メッシュ土量ファイル|*.MVO|すべてのファイル|*.*|";
    }
    const std::string chosen = RunFileDialog(request);
    if (chosen.empty()) return;
    // The folder is remembered before the launch, even if the launch then fails.
    g_lastFolder = FolderOfPath(chosen);
    LaunchSiblingProgram(*row, chosen);
}

void RegisterSiblingCommands(FrameCommandTarget& frame, std::function<SiblingCommandHooks()> hooks) {
    for (const SiblingProgramRow& row : kRows)
        frame.SetHandler(row.command, [hooks, id = row.command] { RunSiblingCommand(id, hooks()); });
}
