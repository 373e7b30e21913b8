"""A small bitmap font for the synthetic screens: 5x7 pixel glyphs of capitals, digits and some
punctuation, drawn white on a transparent page, with the glyph table of fonts.json.

Lower-case letters are left out on purpose: the game draws a missing lower-case letter with its
capital."""

GLYPH_ROWS = {
    "A": (".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"),
    "B": ("####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."),
    "C": (".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."),
    "D": ("####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."),
    "E": ("#####", "#....", "#....", "####.", "#....", "#....", "#####"),
    "F": ("#####", "#....", "#....", "####.", "#....", "#....", "#...."),
    "G": (".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"),
    "H": ("#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"),
    "I": (".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."),
    "J": ("..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."),
    "K": ("#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"),
    "L": ("#....", "#....", "#....", "#....", "#....", "#....", "#####"),
    "M": ("#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"),
    "N": ("#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"),
    "O": (".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."),
    "P": ("####.", "#...#", "#...#", "####.", "#....", "#....", "#...."),
    "Q": (".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"),
    "R": ("####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"),
    "S": (".####", "#....", "#....", ".###.", "....#", "....#", "####."),
    "T": ("#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."),
    "U": ("#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."),
    "V": ("#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."),
    "W": ("#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."),
    "X": ("#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"),
    "Y": ("#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."),
    "Z": ("#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"),
    "0": (".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."),
    "1": ("..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."),
    "2": (".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"),
    "3": ("#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."),
    "4": ("...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."),
    "5": ("#####", "#....", "####.", "....#", "....#", "#...#", ".###."),
    "6": ("..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."),
    "7": ("#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."),
    "8": (".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."),
    "9": (".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."),
    ".": (".....", ".....", ".....", ".....", ".....", ".##..", ".##.."),
    ",": (".....", ".....", ".....", ".....", ".##..", "..#..", ".#..."),
    "!": ("..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."),
    "?": (".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."),
    ":": (".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."),
    "-": (".....", ".....", ".....", "#####", ".....", ".....", "....."),
    "/": (".....", "....#", "...#.", "..#..", ".#...", "#....", "....."),
    "[": (".###.", ".#...", ".#...", ".#...", ".#...", ".#...", ".###."),
    "]": (".###.", "...#.", "...#.", "...#.", "...#.", "...#.", ".###."),
    "%": ("##...", "##..#", "...#.", "..#..", ".#...", "#..##", "...##"),
    "+": (".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."),
}

CELL_COLUMNS, CELL_ROWS = 5, 7  # pixels of one glyph's bitmap
WHITE = (255, 255, 255, 255)


class Font:
    """One bitmap font: its page pixels and its fonts.json entry."""

    def __init__(self, characters, scale, page_size, explicit_page):
        self.scale = scale
        self.width, self.height = page_size
        self.pixels = bytearray(self.width * self.height * 4)
        self.glyphs = {}
        self.explicit_page = explicit_page
        glyph_w, glyph_h = CELL_COLUMNS * scale, CELL_ROWS * scale
        step_x, step_y = glyph_w + 2, glyph_h + 2
        per_row = (self.width - 2) // step_x
        for i, char in enumerate(characters):
            x = 1 + (i % per_row) * step_x
            y = 1 + (i // per_row) * step_y
            if y + glyph_h > self.height:
                raise ValueError("the font page is too small for its glyphs")
            self._draw(GLYPH_ROWS[char], x, y)
            # x, y, width, height on the page; x and y offset from the pen; advance.
            self.glyphs[str(ord(char))] = [x, y, glyph_w, glyph_h, 0, scale, glyph_w + scale]
        if " " not in characters:
            self.glyphs[str(ord(" "))] = [0, 0, 0, 0, 0, 0, 3 * scale]

    def _draw(self, rows, x0, y0):
        for row, line in enumerate(rows):
            for column, cell in enumerate(line):
                if cell != "#":
                    continue
                for dy in range(self.scale):
                    for dx in range(self.scale):
                        at = ((y0 + row * self.scale + dy) * self.width + x0 + column * self.scale + dx) * 4
                        self.pixels[at:at + 4] = bytes(WHITE)

    def design_size(self):
        """The size the glyph metrics are given for: the glyph height and a little leading."""
        return float((CELL_ROWS + 1) * self.scale)

    def entry(self, png_name):
        """The font's value in fonts.json."""
        value = {"png": png_name, "size": self.design_size()}
        if self.explicit_page:
            value["page"] = [self.width, self.height]
        value["glyphs"] = self.glyphs
        return value


def pixel_font():
    """Every glyph at twice its size on a 128 x 128 page that fonts.json names."""
    return Font(list(GLYPH_ROWS), 2, (128, 128), explicit_page=True)


def digit_font():
    """Digits only, at three times their size, on a page left to its default size of 1024 x 1024."""
    return Font(list("0123456789"), 3, (1024, 1024), explicit_page=False)
