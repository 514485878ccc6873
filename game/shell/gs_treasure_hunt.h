// The treasure hunt: the child looks for the pieces an activity object hides.
#pragma once

class ObBase;
class TreasureHuntManager;

// Starts the treasure hunt of the activity object: its manager, or null.
TreasureHuntManager* CreateTreasureHunt(ObBase* activityObject);
