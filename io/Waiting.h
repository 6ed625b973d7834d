// Whether opening a file may wait for the other end of a pipe.
#pragma once

namespace io {

// Whether opening and using a file may wait for something that is not there yet: a writer of a
// named pipe that is to be read, a reader of one that is to be written, a terminal's input.
enum class Waiting {
    // Waits, as any command-line tool would: a pipe is read once its writer has written it, and
    // written once a reader has opened it.
    MayWait,
    // Never waits for the other end: a named pipe or a socket to be read is refused at once, and
    // a device with nothing to read just now fails the read; a named pipe to be written that no
    // program is reading is refused at once. For a program that must not freeze, such as one
    // using its files while its windows are shown.
    NeverWait,
};

} // namespace io
