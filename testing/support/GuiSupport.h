#pragma once

// Support of the programs that drive the window in process, the GUI tests and the speed benchmark:
// one log capture and one event pump. Needs no test framework.

#include <wx/log.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <functional>
#include <utility>
#include <vector>

namespace meniskor::test {

/// Keeps every log record instead of showing it.
class CaptureLog : public wxLog {
public:
    std::vector<std::pair<wxLogLevel, wxString>> entries;

    void clear() { entries.clear(); }
    /// The records of one level, in order.
    std::vector<wxString> of(wxLogLevel level) const {
        std::vector<wxString> texts;
        for (const auto& [l, text] : entries)
            if (l == level) texts.push_back(text);
        return texts;
    }

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override {
        entries.emplace_back(level, msg);
    }
};

/// Processes events until `done` holds or `timeoutMs` passes; returns whether it holds.
inline bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 3000) {
    const wxLongLong end = wxGetLocalTimeMillis() + timeoutMs;
    while (!done()) {
        if (wxGetLocalTimeMillis() > end) return false;
        wxYield();
        wxMilliSleep(5);
    }
    return true;
}

/// Processes pending events for a while.
inline void pump(int ms = 50) {
    const wxLongLong end = wxGetLocalTimeMillis() + ms;
    while (wxGetLocalTimeMillis() < end) {
        wxYield();
        wxMilliSleep(5);
    }
}

}  // namespace meniskor::test
