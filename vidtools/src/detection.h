#pragma once

namespace vidtools {

// Stops every card's detection thread and closes its port nodes, so that the
// plug-in can be unloaded with none of its code still running.
void stopAllAndCloseNodes();

}  // namespace vidtools
