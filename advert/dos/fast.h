// The DOS build's hand-written versions of three hot paths of the intro.
#pragma once

// Exactly SeedSmoke, DiffuseSmoke and CompositeFrame, faster on a 386.
void DosFastSeedSmoke();
void DosFastDiffuseSmoke();
void DosFastCompositeFrame();
