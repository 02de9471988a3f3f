// A one-line progress bar on stderr, shown only when stderr is a terminal.
#pragma once

namespace agsfx {

class Progress {
public:
    explicit Progress(int total);
    ~Progress();
    void Update(int done);
    // Removes the bar (before other output, or at the end).
    void Clear();

private:
    int total_;
    bool enabled_;
    bool shown_ = false;
    int lastDrawn_ = -1;
};

}  // namespace agsfx
