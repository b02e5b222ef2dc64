#pragma once
// A test of mesh elevations that reads contour lines: a fresh folder holding the line file,
// the work files, a poll at every step, and no key or pump left held for the next test.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "model/progress.h"
#include "model/terrain_data.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "shell/work_files.h"
#include "volume_test_support.h"

namespace voltest {

class ContourMeshFixture : public ::testing::Test {
protected:
    explicit ContourMeshFixture(std::string folderName) : m_folderName(std::move(folderName)) {}
    void SetUp() override {
        InitDataModel();
        SetWorkFilePaths();
        SetLongLoopPollInterval(0);
        m_folder = FreshFolder(m_folderName);
        g_contourLinesPath = (m_folder / "lines.bin").string();
    }
    void TearDown() override {
        SetHeadlessPumpCallback({});
        SetHeadlessKeyDown(kStopKey, false);
        ClearRecordedMessages();
        ReleaseDataModel();
        std::filesystem::remove_all(m_folder);
    }
    std::filesystem::path m_folder;

private:
    std::string m_folderName;
};

}  // namespace voltest
