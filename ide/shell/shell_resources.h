#pragma once
// What several windows of the shell share: the program's string-table texts they show and the
// layout rule of the platform flag.
namespace shell {

// The system here counts as Windows XP or later, so dialogs grow by 10 pixels as they do there.
inline constexpr int kTallerDialogPixels = 10;

// The IDE's version text.
inline constexpr const char* kVersionText = "2.20.02";

// String 157: the legal notice line of the About box and the splash.
inline constexpr const char* kLegalNotice = "Copyright (C) Tarnwick Inc. All rights reserved.";

}  // namespace shell
