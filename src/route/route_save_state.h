#pragma once
// Whether the route in memory (IPs, plus stakes, stations, sections) holds work that is in
// no file: it is compared with what the route files held when last read or saved, so every
// way of changing the route counts without each edit having to say so.

#include <functional>

// The route in memory is what its files hold: after a read, a save, or when it is emptied.
void NoteRouteStored();

// The IPs and stations are what their files hold (a save that writes no sections): the
// sections in memory still count as unsaved when they differ from what was stored.
void NoteRoutePlanStored();

// True when there is a route and saving it now would write something other than what was
// last read or saved.
bool RouteUnsaved();

// The simple sections in memory are what a .QDN holds: after it was read or written.
void NoteSimpleSectionsStored();

// True when there are simple sections that no file holds. The route save writes none:
// only the simple-section save keeps them.
bool SimpleSectionsUnsaved();

// Runs a read that may replace the route from a file of another kind; a route it brings
// is in that file, so it counts as stored.
void RunRouteImport(const std::function<void()>& read);
