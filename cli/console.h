#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace kv::cli {

// Standard error carries the messages, the questions and the progress line;
// these functions keep them from cutting into each other. They may be
// called from the worker thread as well as from the main one.

bool stdinIsTerminal();
bool stderrIsTerminal();
// Questions are asked only when both ends are a terminal.
bool interactive();

// "korvessan-cli: " + text and a line feed, after clearing the progress
// line. Control characters in `text` (file names may hold them) are shown
// escaped, never sent to the terminal as they are.
void printMessage(const std::string& text);

// `text` with every control character (and DEL) written as \n, \t or \xNN.
std::string escapedText(const std::string& text);

// A stream whose every line becomes a message (printMessage), for the
// engine's texts that are written to a FILE (the wipe's lines). Unbuffered;
// a line is sent once its line feed arrives.
std::FILE* messageStream();

// Replaces the progress line (terminals only; nothing while a question is
// open). clearProgress removes it.
void showProgress(const std::string& line);
void clearProgress();

// A question on standard error, the answer from standard input (a whole
// line without its line feed). Empty at the end of the input or on Ctrl-C.
std::optional<std::string> askLine(const std::string& prompt);
// Asks until the answer is y or n (or yes, no).
std::optional<bool> askYesNo(const std::string& question);
// askLine with the terminal's echo off, for passphrases; the caller clears
// the answer when done with it.
std::optional<std::string> askHidden(const std::string& prompt);

}  // namespace kv::cli
