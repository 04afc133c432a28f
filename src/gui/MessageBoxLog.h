#pragma once

#include <wx/log.h>

/// The program's log target: the toolkit's own (errors and warnings in a message box at the next idle
/// time, status messages in the window's status bar), except that a message box shows a message's first
/// line as its text and the lines after it below, as the smaller text of the box. A message such as
/// "Could not open file!\nCannot open video 'notes.txt': it is not a video that can be read." leads with
/// what happened, the reason under it.
class MessageBoxLog : public wxLogGui {
private:
    void DoShowSingleLogMessage(const wxString& message, const wxString& title, int style) override;
};
