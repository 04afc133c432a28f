/*
 * Cuts a message at its first newline: the head is the box's text, the rest its extended text, set
 * only when non-empty.
 */
#include "gui/MessageBoxLog.h"

#include <wx/app.h>
#include <wx/msgdlg.h>

void MessageBoxLog::DoShowSingleLogMessage(const wxString& message, const wxString& title, int style) {
    wxMessageDialog box(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, message.BeforeFirst('\n'), title, wxOK | style);
    const wxString details = message.AfterFirst('\n');
    if (!details.empty()) box.SetExtendedMessage(details);
    box.ShowModal();
}
