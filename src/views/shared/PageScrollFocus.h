#pragma once

class QScrollArea;

// A page's scroll area and the keyboard. The area takes the Tab key only while
// its page has something to scroll; while it has the keyboard it shows the
// kit's ring and every key a reader expects moves the page. When the page
// stops scrolling under the keyboard, the keyboard moves on to the next
// control instead of staying where no key acts.
namespace PageScrollFocus {
// Follows `area` from now on; an area already followed is left as it is.
void follow(QScrollArea* area);
}
