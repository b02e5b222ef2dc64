#pragma once
// A progress window that asks to stop when it is shown for the n-th time (opened counts as
// the first showing, each refresh after it as the next), for tests that stop a long
// operation at a chosen poll.
#include <string>

#include "model/progress.h"

namespace testsupport {

class StopAtShowing : public ProgressWindow {
public:
    explicit StopAtShowing(int n) : m_n(n) {}
    ~StopAtShowing() override { ProgressWindowGone(this); }
    void Refresh() override {
        if (++m_shown == m_n) RequestProgressStop();
    }
    void SetCaption(const std::string&) override {}
    void ShowNote(const std::string&) override {}
    void Destroy() override { delete this; }

private:
    int m_n;
    int m_shown = 0;
};

}  // namespace testsupport
