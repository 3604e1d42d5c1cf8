/*
 * Types out the battle report from fixed pools of lines and pictograms. A part given to Append
 * passes through ExecuteTask, AppendImage and AppendText to TextPrint, whose frame steps call
 * TypeNext until the text ends; EndOfTyping then starts the next queued part. isExecute spans a
 * part from its start to the end of its text and, with the queue and delay, decides whether a new
 * part waits. Lines and double pictograms are taken first-free and given back by Rezzet, which
 * therefore has to precede each new report.
 */
#include "core/screens/WindowResult.h"

#include <algorithm>
#include <utility>

#include "core/screens/FrameSteps.h"
#include "core/screens/ScreenError.h"

namespace talver {

namespace {

// Bytes of the UTF-8 character that starts with `lead` (1 for a stray byte).
std::size_t Utf8Length(unsigned char lead) {
    // Continuation bytes (0x80 to 0xBF) and bytes from 0xF8 up count as one, so the typewriter
    // moves on through malformed text. A Cyrillic letter starting with 0xD0 gives 2.
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0) return 2;
    return 1;
}

}  // namespace

// A negative pool size counts as 0, and the grid gets at least GRID_MAX cells: with singles set to
// 4 there are still 6, so a list that passes AppendGrid's size check fits.
WindowResult::WindowResult(FrameLoop& frames, AudioManager& audio,
                           std::function<bool()> isRKKA_OnPC, LogLine hostLog, LogLine logError,
                           ReportPools pools)
    : WindowFade(frames),
      outputLines(static_cast<std::size_t>(std::max(pools.lines, 0))),
      pictograms(static_cast<std::size_t>(std::max(pools.pictograms, 0))),
      singlePictograms(std::max(static_cast<std::size_t>(std::max(pools.singles, 0)), GRID_MAX)),
      audio_(audio),
      isRKKA_OnPC_(std::move(isRKKA_OnPC)),
      hostLog_(std::move(hostLog)),
      logError_(std::move(logError)) {
    btnOk.Show(true);
    for (std::size_t i = 0; i < outputLines.size(); ++i) {
        reportOrder.push_back({ReportEntry::Kind::Line, static_cast<int>(i)});
    }
    for (std::size_t i = 0; i < pictograms.size(); ++i) {
        reportOrder.push_back({ReportEntry::Kind::Pictogram, static_cast<int>(i)});
    }
    reportOrder.push_back({ReportEntry::Kind::Grid, 0});
}

WindowResult::~WindowResult() {
    // The wait of CloseThen captures this and runs under its own owner key, so it has to be
    // cancelled by that key.
    Frames().CancelAll(&afterClose_);
}

void WindowResult::OnEnable() {
    btnOk.onClick = [this] { OnClickClose(); };
}

void WindowResult::OnDisable() {
    btnOk.onClick = nullptr;
}

void WindowResult::HostLog(const std::string& line) {
    if (hostLog_) hostLog_(line);
}

void WindowResult::Rezzet() {
    // The typewriter stops before the lines are cleared, since a further step would write into a
    // line that now counts as free.
    Frames().Cancel(typingId_);
    typingId_ = 0;
    typingLine_ = nullptr;
    for (Label& line : outputLines) {
        line.text.clear();
        line.Show(false);
    }
    for (auto* pool : {&pictograms, &singlePictograms}) {
        for (Pictogram& cell : *pool) {
            cell.Reset();
            cell.Show(false);
        }
    }
    area.Show(false);
    isInterrupt = false;
    isExecute = false;
    queue.clear();
    Touch();
}

void WindowResult::Append(int token, bool isImage, TokenState stateBefore, TokenState stateAfter,
                          bool isEscape, const std::string& text) {
    if (isInterrupt) return;
    Show();
    if ((!queue.empty() || isExecute) && delay != 0) {
        queue.push_back({token, isImage, stateBefore, stateAfter, isEscape, text});
        return;
    }
    ExecuteTask(token, isImage, stateBefore, stateAfter, isEscape, text);
}

void WindowResult::Append(const std::string& text) {
    Append(0, false, TokenState::Empty, TokenState::Empty, false, text);
}

void WindowResult::AppendGrid(const std::vector<TokensInfo>& list) {
    if (isInterrupt) return;
    if (list.size() > GRID_MAX) throw ScreenError("Количество фишек превышает 6.");
    // Behind the text being typed; at once when nothing types (the text before it has ended,
    // or the typewriter is off).
    const bool later = delay != 0 && (isExecute || !queue.empty());
    // The queued marker carries no pieces: the cells are filled below right away, while the grid
    // is hidden, and the marker only settles when the grid appears.
    if (later) queue.push_back({-1, false, TokenState::Empty, TokenState::Empty, false, ""});
    area.Show(false);
    for (std::size_t i = 0; i < singlePictograms.size(); ++i) {
        Pictogram& cell = singlePictograms[i];
        if (i >= list.size()) {
            cell.Reset();
            cell.Show(false);
            continue;
        }
        cell.Set(list[i].Id, list[i].State);
        cell.Show(true);
        HostLog(">>>" + std::to_string(list[i].Id));
    }
    Touch();
    if (!later) ShowGrid();
}

void WindowResult::ExecuteTask(int token, bool isImage, TokenState stateBefore,
                               TokenState stateAfter, bool isEscape, const std::string& text) {
    // Stays true after a normal return while the text is being typed; EndOfTyping clears it, or
    // AppendText itself when the typewriter is off.
    isExecute = true;
    try {
        if (isImage) AppendImage(token, stateBefore, stateAfter, isEscape);
        AppendText(text);
    } catch (...) {
        isExecute = false;  // the task ends here; the next one may start
        throw;
    }
}

void WindowResult::AppendImage(int token, TokenState stateBefore, TokenState stateAfter,
                               bool isEscape) {
    for (std::size_t i = 0; i < pictograms.size(); ++i) {
        Pictogram& cell = pictograms[i];
        if (!cell.IsEmpty()) continue;
        cell.Set(token, stateBefore, stateAfter, isEscape);
        MoveToEnd({ReportEntry::Kind::Pictogram, static_cast<int>(i)});
        cell.Show(true);
        Touch();
        return;
    }
    throw ScreenError("Закончился пул двойных пиктограмм");
}

void WindowResult::AppendText(const std::string& text) {
    HostLog(">>>" + text);
    for (std::size_t i = 0; i < outputLines.size(); ++i) {
        Label& line = outputLines[i];
        // The text itself marks a line as taken, so an empty string leaves its line free for the
        // next part.
        if (!line.text.empty()) continue;
        if (delay != 0) {
            TextPrint(line, text);
        } else {
            line.text = text;
            isExecute = false;
        }
        MoveToEnd({ReportEntry::Kind::Line, static_cast<int>(i)});
        line.Show(true);
        Touch();
        return;
    }
    throw ScreenError("Закончился пул текстовых строк");
}

void WindowResult::TextPrint(Label& line, const std::string& input) {
    Frames().Cancel(typingId_);
    typingId_ = 0;
    typingLine_ = &line;
    typingText_ = input;
    typingPos_ = 0;
    typingIsTag_ = false;
    if (!TypeNext()) {  // nothing visible: the typewriter ends at once
        EndOfTyping();
        return;
    }
    bool shown = false;  // the first character is on the line already
    typingId_ = StartSteps(Frames(), Owner(), [this, shown]() mutable {
        if (!shown) {
            shown = true;
            return true;
        }
        if (TypeNext()) return true;
        // Cleared before the next part starts, because that part may launch its own typewriter and
        // store a new id, which clearing afterwards would lose.
        typingId_ = 0;
        FinishTypingInFrame();
        return false;
    });
}

// Returns false once no visible character is left. For a three-byte tag followed by two Cyrillic
// letters, the first call moves from byte 0 to 5 and shows the tag with the first letter; the
// second moves to 7 and shows both letters.
bool WindowResult::TypeNext() {
    while (typingPos_ < typingText_.size()) {
        const char c = typingText_[typingPos_];
        if (c == '<' || c == '>') {
            typingIsTag_ = c == '<';
            ++typingPos_;
            continue;
        }
        if (typingIsTag_) {
            ++typingPos_;
            continue;
        }
        // Capped by the bytes left, so a character cut off at the end of the text cannot push the
        // position beyond it.
        const std::size_t left = typingText_.size() - typingPos_;
        typingPos_ += std::min(Utf8Length(static_cast<unsigned char>(c)), left);
        typingLine_->text = typingText_.substr(0, typingPos_);
        Touch();
        return true;
    }
    return false;
}

void WindowResult::EndOfTyping() {
    isExecute = false;
    typingLine_ = nullptr;
    Touch();  // the end of the typing shows
    if (queue.empty()) {
        audio_.PlaySoundEvent(SoundEvents::StopPrinter);
        return;
    }
    // Copied and removed before it runs: pop_front destroys the original, and a part that throws
    // must not be met again.
    const Task task = queue.front();
    queue.pop_front();
    if (task.token == -1) {
        ShowGrid();
        EndOfTyping();  // a typewriter run over an empty text
        return;
    }
    ExecuteTask(task.token, task.isImage, task.stateBefore, task.stateAfter, task.isEscape,
                task.text);
}

void WindowResult::FinishTypingInFrame() {
    // A task that fails ends; the report goes on with the next one.
    for (;;) {
        // Errors are caught here because a frame step has no Append caller to receive them. The
        // loop comes to an end since a part that fails has already left the queue.
        try {
            EndOfTyping();
            return;
        } catch (const std::exception& e) {
            if (logError_) logError_(e.what());
        }
    }
}

void WindowResult::ShowGrid() {
    MoveToEnd({ReportEntry::Kind::Grid, 0});
    area.Show(true);
    Touch();
}

void WindowResult::MoveToEnd(ReportEntry entry) {
    // Erasing before adding keeps each element in the list exactly once, as the constructor set it
    // up.
    std::erase(reportOrder, entry);
    reportOrder.push_back(entry);
}

void WindowResult::Show() {
    if (window.shown && !IsFadingOut()) return;
    const bool isRKKA = isRKKA_OnPC_ && isRKKA_OnPC_();
    generalRKKA.Show(isRKKA);
    generalGermany.Show(!isRKKA);
    Touch();
    Open(false);
}

void WindowResult::OnClickClose() {
    // CloseThen's wait belongs to &afterClose_, not to Owner(), so it survives this call and can
    // still see the window go.
    Frames().CancelAll(Owner());
    typingId_ = 0;
    typingLine_ = nullptr;
    isInterrupt = true;
    Touch();
    audio_.PlaySoundEvent(SoundEvents::StopTotal);
    PureFadeOut();
}

void WindowResult::CloseThen(std::function<void()> action) {
    // At most one wait exists: a second call drops the action of the first without running it.
    Frames().CancelAll(&afterClose_);
    if (!window.shown) {
        if (action) action();
        return;
    }
    if (!IsFadingOut()) OnClickClose();
    StartSteps(Frames(), &afterClose_, [this, action = std::move(action)] {
        if (window.shown) return true;
        if (action) action();
        return false;
    });
}

std::vector<std::string> WindowResult::TypedLines() const {
    std::vector<std::string> lines;
    // Walks the report list to get the order on screen, which pool order need not match. A line
    // still being typed is included as far as it has got.
    for (const ReportEntry& entry : reportOrder) {
        if (entry.kind != ReportEntry::Kind::Line) continue;
        const Label& line = outputLines[static_cast<std::size_t>(entry.index)];
        if (line.shown && !line.text.empty()) lines.push_back(line.text);
    }
    return lines;
}

// An index outside the line or pictogram pool throws std::out_of_range; the grid's index is
// ignored.
const Widget& WindowResult::Element(const ReportEntry& entry) const {
    const auto index = static_cast<std::size_t>(entry.index);
    switch (entry.kind) {
        case ReportEntry::Kind::Line:
            return outputLines.at(index);
        case ReportEntry::Kind::Pictogram:
            return pictograms.at(index);
        case ReportEntry::Kind::Grid:
            break;
    }
    return area;
}

}  // namespace talver
