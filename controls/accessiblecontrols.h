#pragma once
// How our own controls show to assistive technology (screen readers, the end-to-end tests), where
// Qt's own description of their base class says the wrong thing.
void installControlAccessibility();
