// A window for the projector: a link in large letters under its QR code.
#pragma once

#include "Element.h"

#include <string>
#include <string_view>
#include <vector>

namespace toolkit {

// Shows lines of text (links) as large as the window's width allows, black on white, under a
// square code of dark and light modules drawn as large as the rest of the window allows, with
// the light margin of four modules a reader needs around it. Escape or a close request hides the
// window; it can be shown again. Owned; GUI thread only.
class LinkPoster : public Element {
public:
    LinkPoster();
    ~LinkPoster() override;

    // What the poster shows: `lines` and the code, `size` modules square, `dark` row by row
    // (size * size of them; none for no code). Also what a screen reader is told.
    void setContent(const std::vector<std::string>& lines, int size, std::vector<bool> dark);
    // Shows the window titled `title`, filling the screen `near`'s window is on but for the
    // desktop's panels, and raises it.
    void showOnScreenOf(const Element& near, std::string_view title);
    void hide();
    bool isShown() const;
};

} // namespace toolkit
