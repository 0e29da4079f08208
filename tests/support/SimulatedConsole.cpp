/*
 * Replays captured output onto rows that grow as needed. Public calls first pass pending text to
 * show(), so text flushed before a cursor move lands at the old position; screen() also takes what
 * is not flushed yet.
 */
#include "support/SimulatedConsole.h"

namespace support {

SimulatedConsole::Position SimulatedConsole::cursor() {
    show(output_.takeFlushed());
    return cursor_;
}

void SimulatedConsole::moveCursor(Position position) {
    show(output_.takeFlushed());
    cursor_ = position;
}

std::string SimulatedConsole::screen() {
    show(output_.take());
    std::string text;
    for (const std::string& row : rows_) text += row + '\n';
    text.pop_back();
    return text;
}

void SimulatedConsole::show(const std::string& text) {
    for (const char character : text) {
        // The newline moves first, so its new row exists even if no text follows.
        if (character == '\n') cursor_ = {0, cursor_.row + 1};
        if (rows_.size() <= cursor_.row) rows_.resize(cursor_.row + 1);
        if (character == '\n' || character == '\r') continue;

        std::string& row = rows_[cursor_.row];
        // Fills the gap with spaces when the cursor was moved past the row's end.
        if (row.size() <= cursor_.column) row.resize(cursor_.column + 1, ' ');
        row[cursor_.column++] = character;
    }
}

}  // namespace support
