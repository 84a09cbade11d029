#pragma once

// While a step blocks the window, Qt postpones the clicks and keys the fitter gives (the
// blocking loops exclude user input) and would deliver them once the step has ended: a press
// made while the opening waited would then retrieve a quote not yet priced. This delivers every
// input postponed so far to nowhere. Called when a step ends, before the window's controls can
// be used again, and before a dialog opens, which would otherwise take an old Enter as its
// answer.
void discardPostponedInput();
