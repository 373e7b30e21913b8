"""sounds/: the sound index (category -> sound -> files) and one short placeholder clip per file."""

import os

import jsonout
import wav

RATE = 22050

CHANGE_WEAPON = ["ChangeWeaponClip"] + [f"ChangeWeaponClip_{slot}" for slot in
                                        ("Primary", "Backup", "Melee", "Special", "Sniper", "Heavy")]
SOUNDS = {
    "player": ["jumpAudio", "jumpDownAudio", "deadPlayerSound", "killedByMonster", "damagePlayerSound",
               "headShotSound"] + CHANGE_WEAPON,
    "lobby": ["socialLobbyButtonSound", "arsenalLobbyButtonSound", "friendsLobbyButtonSound",
              "settingsLobbyButtonSound", "profileLobbyButtonSound", "craftLobbyButtonSound"],
    "ui": ["Click"],
    "match": ["winSound", "looseSound", "deadheatSound"],
    "level": ["Tierup", "exp_1"],
}
STEP_CLIPS = 3  # "player/stepWalkAudioClips" lists several clips, picked in turn


def index():
    """sounds/index.json: each sound names its files relative to sounds/."""
    table = {category: {name: [f"{category}/{name}.wav"] for name in names} for category, names in SOUNDS.items()}
    table["player"]["stepWalkAudioClips"] = [f"player/step_{i}.wav" for i in range(STEP_CLIPS)]
    return table


def write(out_dir):
    """Writes sounds/index.json and every clip it lists, each a short sweep of its own pitch."""
    folder = os.path.join(out_dir, "sounds")
    table = index()
    paths = [path for category in table.values() for files in category.values() for path in files]
    for number, path in enumerate(paths):
        pitch = 300.0 + 40.0 * number
        wav.write_wav(os.path.join(folder, path), wav.tone(pitch, pitch * 0.7, 0.12, RATE), RATE)
    jsonout.write_json(os.path.join(folder, "index.json"), table)
