// The pet: its manager and stations.
#pragma once

// Makes the current area's pet manager.
void CreatePetManager();
