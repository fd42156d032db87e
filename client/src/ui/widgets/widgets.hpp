#pragma once
// The window's one widget layer, on top of the toolkit, for the sign-in page, the main views
// and the dialogs alike: text in the theme's styles, buttons, links and check boxes, text
// fields, frames and shadows, layout helpers, a spinner, and the item log tests read.

#include "ui/widgets/buttons.hpp"
#include "ui/widgets/frame.hpp"
#include "ui/widgets/item_log.hpp"
#include "ui/widgets/layout.hpp"
#include "ui/widgets/spinner.hpp"
#include "ui/widgets/text.hpp"
#include "ui/widgets/text_field.hpp"
