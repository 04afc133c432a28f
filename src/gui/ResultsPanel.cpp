/*
 * Builds the panel once in the constructor and afterwards only changes its labels. A measurement
 * goes through meniskor::summarize, which supplies the texts and whether the frame is ok; the
 * reason for a flag comes from the measurement itself. The verdict and the frame line are written
 * by two helpers that the public methods share, so their wording is decided in one place. Each
 * public method ends with a new layout, because the texts change size and the models' row comes
 * and goes.
 */
#include "gui/ResultsPanel.h"

#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>

#include "automatic/AutomaticAnnotation.h"
#include "automatic/AutomaticSummary.h"
#include "gui/OverlayBitmap.h"
#include "gui/ids.h"

namespace {

constexpr int kGap = 4;
// The text of a figure that has no value; the bytes are UTF-8, hence the explicit conversion.
const wxString kDash = wxString::FromUTF8("\xe2\x80\x93");

/// How the legend draws one colour of the overlay.
enum class Swatch { Dots, Line, Border };

/// A small picture of one of the overlay's colours as the overlay draws it, on the view's grey.
wxBitmap swatch(const cv::Scalar& colour, Swatch kind) {
    constexpr int kWidth = 28, kHeight = 14;
    wxBitmap bitmap(kWidth, kHeight, -1);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(wxColour(96, 96, 96)));
    dc.Clear();
    const wxColour c = overlayColour(colour);
    switch (kind) {
        case Swatch::Dots:
            dc.SetPen(wxPen(c));
            dc.SetBrush(wxBrush(c));
            // Five dots, at x = 4, 9, 14, 19 and 24; the odd ones sit one pixel lower, so the row
            // looks like a traced outline and not a ruled line.
            for (int x = 4; x < kWidth; x += 5) dc.DrawCircle(x, kHeight / 2 + (x % 2), 1);
            break;
        case Swatch::Line:
            dc.SetPen(wxPen(c, 2));
            dc.DrawLine(2, kHeight / 2, kWidth - 2, kHeight / 2);
            break;
        case Swatch::Border:
            dc.SetPen(wxPen(c, 2));
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            dc.DrawRectangle(2, 2, kWidth - 4, kHeight - 4);
            break;
    }
    // The bitmap is released from the device context before it is handed out, as a bitmap should
    // not be used elsewhere while it is selected.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

}  // namespace

// The controls are children of the panel, which deletes them, and the nested sizers belong to the
// one given to SetSizer; nothing here needs to be freed by hand.
ResultsPanel::ResultsPanel(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
    SetName("results");
    wxFont large = GetFont().Bold();
    large.SetPointSize(GetFont().GetPointSize() * 2);
    const wxFont small = GetFont().Smaller();

    // Three rows of two columns that share spare width equally, so the left and the right angle
    // stay in place as their texts change.
    auto* angles = new wxFlexGridSizer(3, 2, 0, 6 * kGap);
    angles->AddGrowableCol(0, 1);
    angles->AddGrowableCol(1, 1);
    leftCaption = new wxStaticText(this, wxID_ANY, "Left angle");
    rightCaption = new wxStaticText(this, wxID_ANY, "Right angle");
    leftValue = new wxStaticText(this, wxID_ANY, kDash);
    rightValue = new wxStaticText(this, wxID_ANY, kDash);
    leftValue->SetName("leftAngle");
    rightValue->SetName("rightAngle");
    leftModel = new wxStaticText(this, wxID_ANY, "");
    rightModel = new wxStaticText(this, wxID_ANY, "");
    for (wxStaticText* value : {leftValue, rightValue}) value->SetFont(large);
    for (wxStaticText* model : {leftModel, rightModel}) model->SetFont(small);
    // The grid fills row by row, so this order puts the captions on top, the values under them and
    // the models last. Swapping entries would place a value under the wrong caption.
    for (wxWindow* w :
         {static_cast<wxWindow*>(leftCaption), static_cast<wxWindow*>(rightCaption), static_cast<wxWindow*>(leftValue),
          static_cast<wxWindow*>(rightValue), static_cast<wxWindow*>(leftModel), static_cast<wxWindow*>(rightModel)})
        angles->Add(w, 0, wxEXPAND);

    verdict = new wxStaticText(this, wxID_ANY, "");
    verdict->SetFont(GetFont().Bold());
    // A reason too long for the row is cut with an ellipsis; setVerdict puts the full text in the
    // tooltip.
    reason = new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxST_ELLIPSIZE_END);
    auto* verdictRow = new wxBoxSizer(wxHORIZONTAL);
    verdictRow->Add(verdict, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 2 * kGap);
    verdictRow->Add(reason, 1, wxALIGN_CENTER_VERTICAL);

    // Two rows of three: the three captions are added first and fill the upper row, then the
    // values fall under them in the same order.
    auto* figures = new wxFlexGridSizer(2, 3, 0, 4 * kGap);
    tilt = new wxStaticText(this, wxID_ANY, kDash);
    bond = new wxStaticText(this, wxID_ANY, kDash);
    residual = new wxStaticText(this, wxID_ANY, kDash);
    figures->Add(new wxStaticText(this, wxID_ANY, "Surface tilt"));
    figures->Add(new wxStaticText(this, wxID_ANY, "Bond number"));
    figures->Add(new wxStaticText(this, wxID_ANY, "Fit residual"));
    for (wxStaticText* value : {tilt, bond, residual}) {
        value->SetFont(GetFont().Bold());
        figures->Add(value);
    }
    frameText = new wxStaticText(this, wxID_ANY, "");

    drawSurfaceButton = new wxToggleButton(this, ID_DRAW_SURFACE, "Draw surface line");
    drawSurfaceButton->SetToolTip(
        "Drag on the frame from one point of the surface to another; drag an end to move it; right-click to clear");
    drawRegionButton = new wxToggleButton(this, ID_DRAW_REGION, "Draw region");
    drawRegionButton->SetToolTip(
        "Drag on the frame from one corner of the region to the opposite one; drag a corner to move it; "
        "right-click to clear");
    clearDrawnButton = new wxButton(this, ID_CLEAR_DRAWN, "Clear");
    clearDrawnButton->SetToolTip("Clear the surface line or the region that is being drawn");
    auto* drawRow = new wxBoxSizer(wxHORIZONTAL);
    drawRow->Add(drawSurfaceButton, 0, wxRIGHT, kGap);
    drawRow->Add(drawRegionButton, 0, wxRIGHT, kGap);
    drawRow->Add(clearDrawnButton, 0);

    auto* results = new wxBoxSizer(wxVERTICAL);
    results->Add(angles, 0, wxEXPAND | wxBOTTOM, kGap);
    results->Add(verdictRow, 0, wxEXPAND | wxBOTTOM, kGap);
    results->Add(figures, 0, wxBOTTOM, kGap);
    results->Add(frameText, 0, wxBOTTOM, kGap);
    // Takes up the spare height, which keeps the drawing buttons at the bottom of the panel.
    results->AddStretchSpacer();
    results->Add(drawRow, 0);

    namespace colour = meniskor::autocolour;
    const struct {
        cv::Scalar colour;
        Swatch kind;
        const char* text;
    } entries[] = {
        {colour::kOutline, Swatch::Dots, "outline"},      {colour::kProfile, Swatch::Line, "fitted profile"},
        {colour::kSurface, Swatch::Line, "surface line"}, {colour::kTangent, Swatch::Line, "tangents, angles"},
        {colour::kFlag, Swatch::Border, "flagged frame"}, {colour::kGiven, Swatch::Border, "region, drawn line"},
    };
    // Two columns, a picture and its text, so each entry must add exactly two items.
    auto* legend = new wxFlexGridSizer(2, kGap, kGap);
    for (const auto& entry : entries) {
        legend->Add(new wxStaticBitmap(this, wxID_ANY, swatch(entry.colour, entry.kind)), 0, wxALIGN_CENTER_VERTICAL);
        legend->Add(new wxStaticText(this, wxID_ANY, entry.text), 0, wxALIGN_CENTER_VERTICAL);
    }

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(results, 1, wxEXPAND | wxRIGHT, 4 * kGap);
    top->Add(legend, 0);
    SetSizer(top);
    // Comes last because it writes to labels that must exist by now; it gives the panel its empty
    // state.
    clear();
}

// An unknown count leaves out the total: frame 12 of 0 reads "Frame 12", frame 12 of 300 "Frame 12
// of 300". It does not lay out the panel; the callers do that after their other changes.
void ResultsPanel::setFrame(int frameNumber, int frameCount, bool analysing) {
    wxString text = frameCount > 0 ? wxString::Format("Frame %d of %d", frameNumber, frameCount)
                                   : wxString::Format("Frame %d", frameNumber);
    if (analysing) text += ", measured by Analyze Movie";
    frameText->SetLabel(text);
}

// Sets the word, its colour and the reason together, so that none is left over from an earlier
// frame. An empty reason also empties the tooltip.
void ResultsPanel::setVerdict(const wxString& word, const wxColour& colour, const wxString& why) {
    verdict->SetLabel(word);
    verdict->SetForegroundColour(colour);
    reason->SetLabel(why);
    reason->SetToolTip(why);
}

// Overwrites everything that clear() resets, so it can follow any earlier state without clearing
// first.
void ResultsPanel::show(const meniskor::AutomaticMeasurement& m, int frameNumber, int frameCount, bool analysing) {
    const meniskor::AutomaticSummary s = meniskor::summarize(m);
    leftValue->SetLabel(wxString::FromUTF8(s.left));
    rightValue->SetLabel(wxString::FromUTF8(s.right));
    leftModel->SetLabel(wxString::FromUTF8(s.leftModel));
    rightModel->SetLabel(wxString::FromUTF8(s.rightModel));
    // The models' row takes room only when a model is named.
    const bool models = !s.leftModel.empty() || !s.rightModel.empty();
    // Both labels are shown or hidden together: with a model on the left only, the right one is
    // shown empty and the row keeps its two cells.
    leftModel->Show(models);
    rightModel->Show(models);
    if (s.ok) {
        setVerdict("ok", wxColour(0, 120, 0), "");
    } else {
        setVerdict("flagged", wxColour(200, 90, 0), wxString::FromUTF8(m.reason));
    }
    tilt->SetLabel(wxString::FromUTF8(s.tilt));
    bond->SetLabel(wxString::FromUTF8(s.bond));
    residual->SetLabel(wxString::FromUTF8(s.residual));
    setFrame(frameNumber, frameCount, analysing);
    // Needed even when only texts changed, since a longer angle or reason needs more room than the
    // last layout gave it.
    Layout();
}

// Clears first, so that no figure of an earlier frame stands beside the "not measured" verdict.
// The verdict and the frame line must follow, as clear() empties both.
void ResultsPanel::showNotMeasured(const std::string& why, int frameNumber, int frameCount) {
    clear();
    setVerdict("not measured", wxColour(200, 90, 0), wxString::FromUTF8(why));
    setFrame(frameNumber, frameCount, false);
    Layout();
}

// Figures fall back to the dash, while the models, the verdict and the frame line become empty.
void ResultsPanel::clear() {
    for (wxStaticText* value : {leftValue, rightValue, tilt, bond, residual}) value->SetLabel(kDash);
    for (wxStaticText* text : {leftModel, rightModel, frameText}) text->SetLabel("");
    leftModel->Hide();
    rightModel->Hide();
    // The panel's own text colour replaces the green or orange of the last verdict.
    setVerdict("", GetForegroundColour(), "");
    Layout();
}
