// ベクトル作成 in the program's own windows: opened from the menu, clicks through the view
// draw a polyline, Enter ends it, 保存 writes a file that ezdxf reads and audits clean, and
// the view's keys reach the editor.
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "../support/ui_driver.h"
#include "../windows/window_test_main.h"
#include "dxf/dxf_store.h"
#include "dxf/vector_editor.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/text_io.h"
#include "shell/tool_mode.h"

namespace fs = std::filesystem;
using namespace ui_driver;

namespace {
QString g_root;
constexpr int kVectorCreate = 33025;

QDialog* EditorWindow(CMainFrame* frame) { return frame->findChild<QDialog*>("vecCreateDialog"); }

// Runs a command; its standard output, and whether it ended with 0.
bool Run(const std::string& command, std::string* output) {
    std::FILE* p = ::popen(command.c_str(), "r");
    if (!p) return false;
    char buffer[4096];
    size_t n;
    output->clear();
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) output->append(buffer, n);
    return ::pclose(p) == 0;
}
}  // namespace

class VectorEditorWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { UseProgramFolderIn(g_root); }

    void drawAPolylineAndSaveIt() {
        MainWindow window;
        QVERIFY(Start(window, QSize(800, 600)));
        CMainFrame* frame = window.frame;
        QVERIFY(Enabled(frame, kVectorCreate));
        Choose(frame, kVectorCreate);
        QDialog* dialog = EditorWindow(frame);
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(g_toolMode, MODE_VECTOR_CREATE);
        QVERIFY(g_vecCreateDlg);
        const int32_t before = g_dxfElementCount;

        // Three clicks, Enter, one more: a polyline of three vertices and a new start.
        Control<QPushButton>(dialog, 1170)->click();
        window.view->setFocus();
        for (QPoint at : {QPoint(200, 200), QPoint(400, 250), QPoint(500, 400)}) Click(window.view, at);
        QCOMPARE(g_dxfElementCount, before + 3);
        const DxfElement* e = g_dxfElementsBlock.Data();
        QCOMPARE(int(e[before + 1].pen), int(DXF_PEN_MOVE));
        QCOMPARE(int(e[before + 2].pen), int(DXF_PEN_DRAW));
        QCOMPARE(int(e[before + 3].pen), int(DXF_PEN_DRAW));
        QVERIFY(e[before + 1].y < e[before + 2].y);  // east grows to the right
        QVERIFY(e[before + 2].x > e[before + 3].x);  // north grows upwards
        QTest::keyClick(window.view, Qt::Key_Return);
        QCOMPARE(g_vecCreateDlg->m_drawing, 0);
        // The rubber line follows the cursor from the last vertex while drawing.
        Click(window.view, QPoint(600, 300));
        QCOMPARE(g_dxfElementCount, before + 4);
        QCOMPARE(int(e[before + 4].pen), int(DXF_PEN_MOVE));
        QTest::keyClick(window.view, Qt::Key_Escape);  // ends the new line
        QTest::keyClick(window.view, Qt::Key_Escape);  // and takes its vertex away
        QCOMPARE(g_dxfElementCount, before + 3);
        QCOMPARE(g_dxfModified, 1);

        // 保存 with the file dialog answering: the file is written and read back clean.
        const fs::path path = fs::path(g_root.toStdString()) / "drawn.dxf";
        QueueFileDialogAnswer(path.string());
        Press(dialog, "1075");
        QVERIFY(fs::exists(path));
        QCOMPARE(g_dxfModified, 0);
        std::string out;
        if (Run("/usr/bin/python3 -c 'import ezdxf' 2>/dev/null", &out)) {
            const std::string script =
                "import sys, ezdxf\n"
                "from ezdxf import recover\n"
                "doc, auditor = recover.readfile(sys.argv[1])\n"
                "a = doc.audit()\n"
                "lines = [e for e in doc.modelspace() if e.dxftype() in ('POLYLINE', 'LWPOLYLINE')]\n"
                "n = sum(len(e.vertices) if e.dxftype() == 'POLYLINE' else len(e) for e in lines)\n"
                "print(len(a.errors), len(a.fixes), len(lines), n)\n";
            const fs::path py = fs::path(g_root.toStdString()) / "audit.py";
            WriteFileBytes(py, script);
            QVERIFY2(Run("/usr/bin/python3 " + py.string() + " " + path.string() + " 2>/dev/null", &out), out.c_str());
            int errors = -1, fixes = -1, lines = -1, vertices = -1;
            QCOMPARE(std::sscanf(out.c_str(), "%d %d %d %d", &errors, &fixes, &lines, &vertices), 4);
            QCOMPARE(errors, 0);
            QCOMPARE(fixes, 0);
            QCOMPARE(lines, 1);
            QCOMPARE(vertices, 3);
        } else {
            qWarning("python3-ezdxf is missing: the saved file is not audited");
        }

        // 閉じる with nothing unsaved: no question; the command opens it again.
        ClearRecordedMessages();
        Press(dialog, "1188");
        QTRY_VERIFY(!EditorWindow(frame));
        QVERIFY(!g_vecCreateDlg);
        QVERIFY(RecordedMessages().empty());
        QCOMPARE(g_toolMode, MODE_VECTOR_CREATE);
        Choose(frame, kVectorCreate);
        QVERIFY(EditorWindow(frame));
        // And again closes it, leaving the tool.
        Choose(frame, kVectorCreate);
        QTRY_VERIFY(!EditorWindow(frame));
        QCOMPARE(g_toolMode, MODE_NONE);
    }

    void fieldsAndKeysOfTheWindow() {
        MainWindow window;
        QVERIFY(Start(window, QSize(800, 600)));
        CMainFrame* frame = window.frame;
        Choose(frame, kVectorCreate);
        QDialog* dialog = EditorWindow(frame);
        QVERIFY(dialog);
        // A typed layer takes effect when the field is left with Enter.
        auto* layer = Control<QLineEdit>(dialog, 1076);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        dialog->activateWindow();
        QApplication::setActiveWindow(dialog);
        layer->setFocus();
        QTRY_VERIFY(layer->hasFocus());
        layer->selectAll();
        QTest::keyClicks(layer, "12");
        QTest::keyClick(layer, Qt::Key_Return);
        QTRY_VERIFY(!layer->hasFocus());
        QCOMPARE(g_vectorLayer, 12);
        QCOMPARE(layer->text(), QString(" 12"));
        // The view's T selects the text tool in the window.
        frame->activateWindow();
        QApplication::setActiveWindow(frame);
        window.view->setFocus();
        QTest::keyClick(window.view, Qt::Key_T);
        QCOMPARE(g_vecCreateTool, VEC_TOOL_TEXT);
        QVERIFY(Control<QPushButton>(dialog, 1027)->isChecked());
        // A right double-click in the view closes it.
        QTest::mouseDClick(window.view, Qt::RightButton, Qt::NoModifier, QPoint(300, 300));
        QTRY_VERIFY(!EditorWindow(frame));
        g_dxfModified = 0;
    }
    // Closing the program with a drawing not yet saved asks about it as 閉じる does, and
    // 「はい」 saves it; it once went with the main window unasked. Both answers.
    void closingTheProgramAsksAboutTheDrawing() {
        for (const int answer : {msg::kIdYes, msg::kIdNo}) {
            MainWindow window;
            QVERIFY(Start(window, QSize(800, 600)));
            Choose(window.frame, kVectorCreate);
            QDialog* dialog = EditorWindow(window.frame);
            QVERIFY(dialog);
            Control<QPushButton>(dialog, 1170)->click();
            window.view->setFocus();
            for (QPoint at : {QPoint(200, 200), QPoint(400, 250), QPoint(500, 400)}) Click(window.view, at);
            QTest::keyClick(window.view, Qt::Key_Return);
            QCOMPARE(g_dxfModified, 1);

            const fs::path path = fs::path(g_root.toStdString()) / (answer == msg::kIdYes ? "on_close.dxf" : "not.dxf");
            ClearRecordedMessages();
            QueueMessageAnswer(answer);
            if (answer == msg::kIdYes) QueueFileDialogAnswer(path.string());
            QVERIFY(window.frame->close());
            QCOMPARE(RecordedMessages().size(), size_t{1});
            QCOMPARE(QString::fromStdString(RecordedMessages()[0].text), QString::fromUtf8("作成したＤＸＦデータを保存しますか"));
            QCOMPARE(fs::exists(path), answer == msg::kIdYes);
            if (answer != msg::kIdYes) continue;
            // GDAL reads the line back.
            std::string out;
            if (Run("ogrinfo --version >/dev/null 2>&1", &out)) {
                QVERIFY2(Run("ogrinfo -ro -q -al -geom=ISO_WKT " + path.string() + " 2>/dev/null", &out), out.c_str());
                const size_t at = out.find("LINESTRING");
                QVERIFY2(at != std::string::npos, out.c_str());
                const std::string line = out.substr(at, out.find(')', at) - at);
                QCOMPARE(std::count(line.begin(), line.end(), ','), 2L);
            } else {
                qWarning("ogrinfo is missing: the saved file is not read back");
            }
        }
    }

};

int main(int argc, char** argv) { return RunWindowTest<VectorEditorWindowTest>(argc, argv, &g_root); }

#include "vector_editor_uitest.moc"
