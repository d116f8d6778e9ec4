/*
 * Maps a command id to one English text that holds a status bar prompt and a short name parted by
 * a newline, and hands it out raw or localised. One constant table of id ranges stands behind both
 * look-ups: the raw one scans it from the top, and the localised one passes the key it gets on to
 * the string table. The table never changes at run time and no result is kept here, so the
 * look-ups may come in any order, and a localised text is asked for anew at each call.
 */
#include "viewer/command_strings.h"

#include "common/utils/string_table.h"

namespace mirova::viewer {

namespace {

// An entry covers the ids from first to last, both ends included; a single command repeats its id.
// A range lets a family share one text: 57616 to 57631 gives sixteen ids the same entry, and 10640
// to 10649 gives ten.
struct CommandString {
  // Must not be greater than last: with the two swapped no id could pass both comparisons, and the
  // entry would never be found.
  uint32_t first;
  uint32_t last;
  // Points at a string literal, so it stays valid for the whole run and nobody frees it. The same
  // characters are what the string table is asked for, so a change of wording here also changes
  // the look-up of the translation.
  const char* key;
};

// The tooltips of the toolbar buttons are the toolbars' own texts.
constexpr CommandString kCommandStrings[] = {
    // File
    {57601, 57601, "Open an existing model\nOpen"},
    {57606, 57606, "Change the printer and the printing options\nPrint Setup"},
    {57607, 57607, "Print the model\nPrint"},
    {57609, 57609, "Show the printed page on screen\nPrint Preview"},
    {57616, 57631, "Open this model again\nRecent File"},
    {57664, 57664, "Show the program's version and credits\nAbout"},
    {57665, 57665, "Quit the program\nExit"},
    // Toolbars and scene tabs
    {10531, 10531, "Show or hide the Standard toolbar\nStandard Toolbar"},
    {10532, 10532, "Show or hide the Camera toolbar\nCamera Toolbar"},
    {10537, 10537, "Show or hide the Views toolbar\nViews Toolbar"},
    {10546, 10546, "Show or hide the Shadows toolbar\nShadows Toolbar"},
    {10576, 10576, "Show or hide the Styles toolbar\nStyles Toolbar"},
    {10551, 10551, "Show the toolbar buttons large or small\nLarge Buttons"},
    {21982, 21982, "Change the toolbars\nCustomize"},
    {10534, 10534, "Show or hide the scene tabs\nToggle Scene Tabs"},
    // Styles and display
    {10513, 10513, "See through the model's faces\nX-Ray"},
    {10596, 10596, "See through the model's faces\nX-Ray"},
    {10619, 10619, "Show the edges hidden behind faces\nBack Edges"},
    {10510, 10510, "Show the model's edges only\nWireframe"},
    {10597, 10597, "Show the model's edges only\nWireframe"},
    {10511, 10511, "Show the faces in the background colour, hiding the edges behind them\nHidden Line"},
    {10598, 10598, "Show the faces in the background colour, hiding the edges behind them\nHidden Line"},
    {10512, 10512, "Show the faces in their colours, without textures\nShaded"},
    {10599, 10599, "Show the faces in their colours, without textures\nShaded"},
    {10539, 10539, "Show the faces with their materials' textures\nShaded With Textures"},
    {10600, 10600, "Show the faces with their materials' textures\nShaded With Textures"},
    {10593, 10593, "Show the faces in shades of one colour\nMonochrome"},
    {10601, 10601, "Show the faces in shades of one colour\nMonochrome"},
    {10614, 10614, "Show or hide the edges\nEdges"},
    {10603, 10603, "Draw the model's outlines thicker\nProfile Edges"},
    {10615, 10615, "Fade the edges with their distance\nDepth Cue"},
    {10604, 10604, "Draw the edges past their ends\nExtended Edges"},
    {10616, 10616, "Mark the ends of the edges\nEndpoints"},
    {10605, 10605, "Draw the edges as if sketched by hand\nJitter Edges"},
    {59394, 59394, "Show the materials' transparency\nTransparent Materials"},
    {10618, 10618, "Show or hide the fog\nFog"},
    {10545, 10545, "Show or hide the shadows\nShadows"},
    {10602, 10602, "Show or hide the shadows\nShadows"},
    {10522, 10522, "Show or hide the drawing axes\nAxes"},
    {21980, 21980, "Show or hide the guides\nGuides"},
    {21155, 21155, "Show or hide the hidden geometry\nHidden Geometry"},
    {21153, 21153, "Show or hide the hidden objects\nHidden Objects"},
    {21154, 21154, "Show or hide the hidden geometry and objects\nHidden Geometry and Objects"},
    {21347, 21347, "Show or hide the section planes\nSection Planes"},
    {21348, 21348, "Show or hide the section cuts\nSection Cuts"},
    {21349, 21349, "Fill the section cuts\nSection Fill"},
    // Scenes and model information
    {10536, 10536, "Go to the previous scene\nPrevious Scene"},
    {10535, 10535, "Go to the next scene\nNext Scene"},
    {10552, 10552, "Play the scenes one after another\nPlay"},
    {10579, 10579, "Show or hide the model's information\nModel Info"},
    {10538, 10538, "Show the model's information\nModel Info"},
    // Camera
    {10529, 10529, "Go back to the previous camera\nPrevious"},
    {10629, 10629, "Go forward to the next camera\nNext"},
    {10501, 10501, "Look at the model from the top\nTop"},
    {10506, 10506, "Look at the model from below\nBottom"},
    {10502, 10502, "Look at the model from the front\nFront"},
    {10505, 10505, "Look at the model from the back\nBack"},
    {10504, 10504, "Look at the model from the left\nLeft"},
    {10503, 10503, "Look at the model from the right\nRight"},
    {10507, 10507, "Look at the model from the nearest isometric corner\nIso"},
    {10630, 10630, "Show the model in parallel projection\nParallel Projection"},
    {10519, 10519, "Show the model in perspective\nPerspective"},
    {10627, 10627, "Keep vertical lines upright in perspective\nTwo-Point Perspective"},
    {10508, 10508, "Orbit the camera around the model\nOrbit"},
    {10523, 10523, "Move the camera sideways and up or down\nPan"},
    {10509, 10509, "Move the camera in or out\nZoom"},
    {21494, 21494, "Change the camera's field of view\nField Of View"},
    {10526, 10526, "Zoom to a window drawn around part of the model\nZoom Window"},
    {10527, 10527, "Zoom out to see the whole model\nZoom Extents"},
    {10625, 10625, "Go back to the view of the matched photo\nZoom to Photo"},
    {10520, 10520, "Walk through the model\nWalk"},
    {10525, 10525, "Look around from where the camera stands\nLook Around"},
    {10530, 10530, "Leave the camera tool\nExit Camera"},
    // Shadows toolbar
    {1213, 1213, "Show or hide the shadows\nShow/Hide Shadows"},
    {10632, 10632, "Change the date to change the shadows."},
    {10633, 10633, "Change the time to change the shadows."},
    // Window menu and trays
    {10634, 10634, "Make a new tray\nNew Tray"},
    {10640, 10649, "Show or hide the tray\nShow or Hide Tray"},
    {10650, 10659, "Delete the tray and its panels\nDelete Tray"},
    {10660, 10669, "Show or hide the display settings in the tray\nDisplay Settings"},
    {10670, 10679, "Show or hide the shadow settings in the tray\nShadow Settings"},
    {10680, 10689, "Rename the tray\nRename Tray"},
    {10521, 10521, "Change the program's preferences\nPreferences"},
};

}  // namespace

// Returns the first entry whose range holds the id. The ranges in the table do not overlap, so the
// order of the entries is free; if two ever did, the upper one would win. For 10655 the range
// 10640 to 10649 fails on its upper end and 10650 to 10659 matches, which gives the text for
// deleting a tray.
const char* GetCommandStringKey(uint32_t id) {
  for (const CommandString& entry : kCommandStrings)
    if (id >= entry.first && id <= entry.last) return entry.key;
  // Reached by an id in a gap, such as 10631, which lies between the entries for 10630 and 10632.
  return nullptr;
}

// Prompt and name are localised together as one string, so a translation has to keep the newline
// between them. The entries for 10632 and 10633 have no newline, and whoever splits the result
// must cope with a single part.
utils::mirova_ustring GetCommandString(uint32_t id) {
  const char* key = GetCommandStringKey(id);
  // The null test comes first, so an unknown id never reaches the string table and gives an empty
  // string instead.
  return key != nullptr ? utils::GetString(key) : utils::mirova_ustring();
}

}  // namespace mirova::viewer
