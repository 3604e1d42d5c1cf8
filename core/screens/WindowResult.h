#pragma once
// The battle report: a report that types itself out line by line, one visible character per
// displayed frame, interleaved with pictures of the pieces concerned (a double pictogram beside
// a line of text, and a grid of up to six single pictograms of the attacking pieces). The combat
// code resets the window at the start of every battle and appends everything in one instant;
// the window shows the parts one after another, queuing what arrives while it is typing.
//
// All elements of the report (text lines, double pictograms, the grid) are children of one
// vertical list; an element is moved to the end of that list when it is used, so the report
// reads from top to bottom in the order its elements were shown (reportOrder).

#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "core/data/ComonTypes.h"
#include "core/screens/AudioManager.h"
#include "core/screens/Pictogram.h"
#include "core/screens/WindowFade.h"
#include "core/ui/Widgets.h"

namespace talver {

// Sizes of the battle report's pools (layout values); they must hold the longest report.
struct ReportPools {
    int lines = 40;       // text lines
    int pictograms = 16;  // double pictograms
    int singles = 6;      // grid cells; at least WindowResult::GRID_MAX
};

class WindowResult : public WindowFade {
  public:
    // Most pieces the grid shows.
    static constexpr std::size_t GRID_MAX = 6;

    // One part of the report waiting to be shown.
    struct Task {
        int token = 0;                               // piece id; -1 marks a grid task
        bool isImage = false;                        // a double pictogram before the text
        TokenState stateBefore = TokenState::Empty;  // the piece before the battle
        TokenState stateAfter = TokenState::Empty;   // the piece after it
        bool isEscape = false;                       // the piece retreated
        std::string text;                            // the line to type, with markup
    };

    // An element of the report list.
    struct ReportEntry {
        enum class Kind { Line, Pictogram, Grid };
        Kind kind;
        int index;  // into outputLines or pictograms; 0 for the grid
        bool operator==(const ReportEntry&) const = default;
    };

    using LogLine = std::function<void(const std::string&)>;

    // isRKKA_OnPC: whether this device's player commands the Red Army (chooses the portrait).
    // hostLog: the networking layer's server-log call, for the ">>>" lines. logError: receives
    // the errors of report parts shown from the queue (errors of a call go to its caller).
    WindowResult(FrameLoop& frames, AudioManager& audio, std::function<bool()> isRKKA_OnPC,
                 LogLine hostLog, LogLine logError = {}, ReportPools pools = {});
    ~WindowResult() override;

    // Pools, sized at construction (never resized: the report refers to their elements).
    std::vector<Label> outputLines;           // a line is free while its text is empty
    std::vector<Pictogram> pictograms;        // free while it has no left picture
    std::vector<Pictogram> singlePictograms;  // the cells of the grid
    Panel area;                               // the grid holding singlePictograms
    Image generalRKKA, generalGermany;        // the portrait of the player's general
    Button btnOk;                             // closes the window
    float delay = 0.1f;        // typewriter switch: 0 shows texts at once and queues nothing
    bool isInterrupt = false;  // the player closed the window; appends ignored until Rezzet
    bool isExecute = false;    // a task is being typed
    std::deque<Task> queue;    // tasks waiting to be shown, first in first out
    std::vector<ReportEntry> reportOrder;  // the report list, top to bottom

    // Start of a battle: every line emptied and hidden, every pictogram reset and hidden, the
    // grid hidden, the queue emptied, a report still typing stopped. The window itself stays as
    // it is.
    void Rezzet();
    // Opens the window if needed, then shows the task now or queues it behind the one typing.
    // Ignored after the player closed the window. Throws ScreenError when a pool is exhausted or
    // a state cannot be shown.
    void Append(int token, bool isImage, TokenState stateBefore, TokenState stateAfter,
                bool isEscape, const std::string& text);
    // A text line: token 0, no picture, Empty states, no retreat mark.
    void Append(const std::string& text);
    // The grid of attacking pieces, shown once the text appended just before it is typed (at
    // once when nothing is typing). Throws ScreenError "Количество фишек превышает 6." for more
    // than six pieces, or for a state a cell cannot show.
    void AppendGrid(const std::vector<TokensInfo>& list);
    // Shows one task now: its double pictogram if any, then its text.
    void ExecuteTask(int token, bool isImage, TokenState stateBefore, TokenState stateAfter,
                     bool isEscape, const std::string& text);
    // The first free double pictogram, set and moved to the end of the report. Throws
    // ScreenError "Закончился пул двойных пиктограмм" when none is free.
    void AppendImage(int token, TokenState stateBefore, TokenState stateAfter, bool isEscape);
    // Logs ">>>" and the text, then types it on the first free line, moved to the end of the
    // report. Throws ScreenError "Закончился пул текстовых строк" when none is free.
    void AppendText(const std::string& text);
    // The typewriter: one visible character per displayed frame, the first at once; markup tags
    // appear whole, with the character after them. At the end, the next queued task starts, or,
    // with the queue empty, sound source one stops.
    void TextPrint(Label& line, const std::string& input);
    // Opens the window with a fade-in unless it is shown already (a window still fading out
    // after a close counts as hidden, so the next battle's report does not vanish).
    void Show();
    // The player closes the window: typing stops, appends are ignored until Rezzet, both
    // effect sources stop, the window fades out. Queued tasks stay until Rezzet.
    void OnClickClose();
    // Closes the window as its button does and runs `action` once it is out of sight, at once
    // when it is not shown: what comes after a report never stands over it.
    void CloseThen(std::function<void()> action);

    // The texts typed so far, top to bottom, markup included.
    std::vector<std::string> TypedLines() const;
    // The element an entry of the report list stands for.
    const Widget& Element(const ReportEntry& entry) const;

  protected:
    void OnEnable() override;
    void OnDisable() override;

  private:
    bool TypeNext();
    void EndOfTyping();
    void FinishTypingInFrame();
    void ShowGrid();
    void MoveToEnd(ReportEntry entry);
    void HostLog(const std::string& line);

    AudioManager& audio_;
    std::function<bool()> isRKKA_OnPC_;
    LogLine hostLog_;
    LogLine logError_;

    // The typewriter's state.
    Label* typingLine_ = nullptr;
    std::string typingText_;
    std::size_t typingPos_ = 0;  // next byte of typingText_
    bool typingIsTag_ = false;   // inside a markup tag
    FrameLoop::TimerId typingId_ = 0;
    char afterClose_ = 0;  // its address owns the wait of CloseThen
};

}  // namespace talver
