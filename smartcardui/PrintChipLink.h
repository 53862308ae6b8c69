#pragma once

// Connects the print run to the card reader: the UID read before a card
// whose items show it, and the chip writes of each printed card, built on the
// GUI thread from copies of the front side's write lists, the card's record
// and the reader settings the run took when it began, and run by the print
// worker at the stations.
void installPrintChipLink();
