/*
 * Holds one process-wide drum style, constructed on the first call.
 */
#include "dialogs/AutoDrumStyle.h"

CDrumStyle& PendingAutoDrumStyle() {
    static CDrumStyle style;
    return style;
}
