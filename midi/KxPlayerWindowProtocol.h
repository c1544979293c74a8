#pragma once
// What the player tells its window, on the main thread only. The window
// reads the player's control states and positions back.

class KxPlayerWindowProtocol {
public:
    virtual ~KxPlayerWindowProtocol() = default;
    // Control states, the bar field or the document name changed.
    virtual void controlsDidChange() = 0;
    // The list was replaced: reload the table.
    virtual void performancesDidChange() = 0;
    // The performance at this row began to play: select the playing row and
    // scroll this one into view.
    virtual void senteceChanged(int row) = 0;
};
