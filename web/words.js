// The page's words for what the core reports: each rule the core refuses a
// request by, worded with the page's own controls (the ticked games, Make,
// Frames) where the command line names its options, and the lines of a run
// on an SD card. The core gives the rule and its fields (core.js's
// CoreError); only this file words them.
"use strict";

// "AKMenu-Next": the loaders among the core's targets that keep their
// border in a menu theme's folder.
function themedLoaders(targets) {
  const names = targets.filter((target) => target.needsTheme).map((target) => target.loader);
  return names.length ? names.join(" and ") : "the loaders with menu themes";
}

// Where a theme the card cannot take came from: the card's settings file,
// or the page's own field.
function themeSource(r) {
  return r.path ? `uiName in ${r.path}` : "the menu theme named on the page";
}

// The themes the card holds, or where there are none.
function themesOnCard(r) {
  return r.choices.length ? `the themes on the card are ${r.choices.join(", ")}` : `there are no themes in ${r.folder}`;
}

// Each rule's words, from the refusal's fields ({rule, loader, target,
// name, path, folder, choices}) and the core's choices.
const REFUSAL_WORDS = {
  BackgroundNeedsConversion: () => "A background colour needs a fit: choose one under More, How it fits",
  CropNeedsConversion: () => "Framing the picture needs a fit: choose one under More, How it fits",
  CropEmpty: () => "The framing leaves no part of the picture: press Reset",
  PreviewScaleNeedsPreview: () => "A preview's size needs a preview",
  TwoFramesWithDither: () => "Two frames are dithered together: choose None under More, Colours",
  TwoFramesForLoader: () => "Two frames are for the flash cartridge: a loader's border file holds one frame",
  CardSettingsNeedLoader: () => "The SD card's borders are the loaders': tick a loader",
  OneFileWithGamesOrCard: () => "One file cannot hold the borders of an SD card or of several games",
  NoBorderPerGame: (r) => `${r.loader} keeps no border per game: it takes none of the ticked games`,
  ThemeNeedsThemedLoader: (r, choices) => `A menu theme is for ${themedLoaders(choices.targets)}: tick it`,
  OneFileNeedsOneLoader: () => "One file holds one loader's border: tick one loader",
  PreviewNeedsOneLoader: () => "The preview shows one loader's border: tick one answer",
  SameFileTwice: (r) => `Two loaders write ${r.name} in one folder: put them on the SD card, or make one at a time`,
  ThemeWithGames: (r, choices) =>
    `A menu theme is for ${themedLoaders(choices.targets)}, which keep no border per game: untick the games`,
  LibraryNeedsCard: () => "Borders for a whole library of games need the SD card",
  LibraryFindsGames: () => "A library's games are found on the SD card: untick the games",
  LibraryWritesEveryFile: () => "A library writes every game's border into its place on the SD card",
  LibraryWithTheme: (r, choices) =>
    `A menu theme is for ${themedLoaders(choices.targets)}, which keep no border per game: clear the theme`,
  ThemeNeeded: (r) => `${r.loader} keeps its border in its menu theme's folder: name the theme`,
  ThemeNotChosen: (r) => `${r.loader} keeps its border in its theme's folder, and the card's settings name no ` +
    `theme (${themeSource(r)}): name the theme on the page; ${themesOnCard(r)}`,
  ThemeNotAName: (r) => `${themeSource(r)} is '${r.name}', not a theme's folder name; ${themesOnCard(r)}`,
  ThemeNotOnCard: (r) => `The theme '${r.name}' (${themeSource(r)}) is not on the card; ${themesOnCard(r)}`,
  NoLoaderOnCard: (r) => `No loader was found on the card ${r.path} (looked for ${r.name}); pick the card's own ` +
    "folder (its root), or download the borders for SD card and unpack them there",
  NoLoaderKeepsPerGame: (r) => `None of the loaders keeps a border per game, so no game's picture has a place: ` +
    `${r.loader} keeps no border per game`,
};

// The page's sentence for a refusal of the core, with its full stop.
function refusalText(refusal, choices) {
  const words = REFUSAL_WORDS[refusal.rule];
  return `${words ? words(refusal, choices) : `The core refused this (${refusal.rule})`}.`;
}

// The text for an error of any kind: a refusal worded here, or the
// failure's own message.
function errorText(error, choices) {
  if (error && error.refusal)
    return refusalText(error.refusal, choices);
  return String(error && error.message ? error.message : error);
}

// What the page adds to its check of a GBA cartridge image: how to make a
// loader's border instead.
const CARTRIDGE_CHECK_ADVICE = "To make a loader's border file from a picture, answer " +
  "\"What do you play GBA games on?\" above.";

// One line a loader of a run on the SD card ({loader, foundBy, files,
// replaced, keepsNoBorderPerGame, turnedOff}, core.cardWrite()'s), as the
// command line says it: with `games` ticked no word on new or replaced
// files, as each game's file is its own.
function cardLoaderLine(outcome, games) {
  const by = outcome.foundBy === null ? "named on the page" : `found by ${outcome.foundBy}`;
  if (outcome.keepsNoBorderPerGame)
    return `${outcome.loader} (${by}): keeps no border per game; nothing written`;
  const placed = games.length ? "" : outcome.replaced ? " (replaced the one there)" : " (new)";
  const shows = outcome.turnedOff === null ? "it shows it" : `borders are off in its settings: ${outcome.turnedOff}`;
  return `${outcome.loader} (${by}): wrote ${outcome.files.join(", ")}${placed}; ${shows}`;
}
