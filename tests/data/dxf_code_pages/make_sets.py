"""Makes the sample texts of the drawing-wide code-page decision; the output is committed,
so the tests need neither this script nor what it reads.

Two sets that share no source:
  tuning_<group>.txt    what the rule was tuned on: the hunspell word lists of
                        ../text_encodings (dictionary words) and survey labels of pattern
                        set A below.
  held_out_<group>.txt  what the tests assert on: subdivision names of ISO 3166-2 and the
                        country names of iso-codes' translations (Debian's iso-codes, written
                        by others), Western labels built from them with the pages'
                        punctuation, and survey labels of pattern set B (other words, other
                        shapes).
Each text is encoded with iconv into the group's page; texts the page cannot hold and
texts without a byte beyond ASCII are left out. Format as ../text_encodings:
"# page <page as a drawing names it>", then "<hex>\\t<text in UTF-8>".

  python3 make_sets.py        (run in this folder)
"""
import gettext
import json
import random
import subprocess
import unicodedata

PAGES = {
    "japanese": ("ANSI_932", "CP932"),
    "western": ("ANSI_1252", "CP1252"),
    "central": ("ANSI_1250", "CP1250"),
    "cyrillic": ("ANSI_1251", "CP1251"),
    "greek": ("ANSI_1253", "CP1253"),
    "turkish": ("ANSI_1254", "CP1254"),
    "baltic": ("ANSI_1257", "CP1257"),
    "arabic": ("ANSI_1256", "CP1256"),
    "hebrew": ("ANSI_1255", "CP1255"),
    "thai": ("ANSI_874", "CP874"),
}


def encode(text, charset):
    r = subprocess.run(["iconv", "-f", "UTF-8", "-t", charset], input=text.encode("utf-8"),
                       capture_output=True)
    return r.stdout if r.returncode == 0 else None


def write(name, group, texts):
    page, charset = PAGES[group]
    seen = set()
    with open(name, "w", encoding="utf-8") as f:
        f.write("# page %s\n" % page)
        for t in texts:
            if t in seen or "\t" in t or "\n" in t:
                continue
            b = encode(t, charset)
            if b is None or all(c < 0x80 for c in b):
                continue
            seen.add(t)
            f.write("%s\t%s\n" % (b.hex(), t))


# Full-width katakana to half-width, as a survey program's point names carry it.
HALF = {}
for cp in range(0xFF61, 0xFFA0):
    full = unicodedata.normalize("NFKC", chr(cp))
    if len(full) == 1:
        HALF[full] = chr(cp)
for ch in "ガギグゲゴザジズゼゾダヂヅデドバビブベボヴパピプペポ":
    base, mark = unicodedata.normalize("NFD", ch)
    HALF[ch] = HALF[base] + ("\uff9e" if mark == "\u3099" else "\uff9f")


def half_width(text):
    return "".join(HALF.get(c, c) for c in text)


# Pattern set A (tuning).
KANA_A = ["ガードレール", "マンホール", "コンクリート", "ブロック", "フェンス", "アスファルト", "ベンチマーク",
          "ポール", "グレーチング", "カーブ", "ボックス", "パイプ", "ライン", "センター", "ポイント"]
KANJI_A = ["右", "左", "杭", "棟", "区", "号", "点", "線", "道", "橋", "川", "境", "中", "上", "下"]
WORDS_A = ["基準点", "境界杭", "道路中心", "計画高", "地盤高", "法肩", "法尻", "側溝", "擁壁", "測点"]


def labels_a(rng):
    out = []
    for _ in range(900):
        n = rng.randint(1, 400)
        k = rng.choice(KANA_A)
        kan = rng.choice(KANJI_A)
        shape = rng.randrange(9)
        if shape == 0:
            out.append(half_width(k) + str(n))
        elif shape == 1:
            out.append("KBM%d %s" % (n, half_width(k)))
        elif shape == 2:
            out.append("No.%d+%.2f %s" % (n, rng.uniform(0, 20), rng.choice("右左")))
        elif shape == 3:
            out.append("%s-%d %s" % (rng.choice("ABCDP"), n, kan))
        elif shape == 4:
            out.append("No.%d%s" % (n, kan))
        elif shape == 5:
            out.append("%s%s" % (rng.choice("ABCD"), kan))
        elif shape == 6:
            out.append("%s%d%s" % (rng.choice("ABD"), n, kan))
        elif shape == 7:
            out.append(rng.choice(WORDS_A) + str(n))
        else:
            out.append(k + str(n))
    return out


# Pattern set B (held out): other words and shapes.
KANA_B = ["ハンドホール", "ガスバルブ", "スリット", "ガードパイプ", "ボーリング", "トラバース", "ブロック塀",
          "ケーブル", "デリネーター", "バス停", "ベンチ", "ゲート", "ポンプ", "タンク", "ダクト", "ビル",
          "ミラー", "ボラード", "チェーン", "ドレーン"]
KANJI_B = ["東", "西", "南", "北", "前", "後", "旧", "新", "仮", "本", "丁", "番", "地", "石", "木", "谷"]
WORDS_B = ["電柱", "街渠", "縁石", "水準点", "多角点", "引照点", "用地杭", "官民境界", "舗装端", "水路"]


def labels_b(rng, countries_ja):
    out = []
    for _ in range(900):
        n = rng.randint(1, 999)
        k = rng.choice(KANA_B)
        kan = rng.choice(KANJI_B)
        shape = rng.randrange(11)
        if shape == 0:
            out.append("%s-%d" % (half_width(k), n))
        elif shape == 1:
            out.append("T%d %s" % (n, half_width(k)))
        elif shape == 2:
            out.append("STA.%d+%.3f(%s)" % (n, rng.uniform(0, 20), rng.choice("右左")))
        elif shape == 3:
            out.append("%s%d-%d%s" % (rng.choice("EFHKM"), n, rng.randint(1, 9), kan))
        elif shape == 4:
            out.append("BP.%d %s" % (n, kan))
        elif shape == 5:
            out.append("%s%s%d" % (kan, rng.choice("XYZ"), n))
        elif shape == 6:
            out.append("%s H=%.2f" % (rng.choice(WORDS_B), rng.uniform(1, 300)))
        elif shape == 7:
            out.append("%s %s" % (half_width(rng.choice(countries_ja)), n))
        elif shape == 8:
            out.append(rng.choice(countries_ja))
        elif shape == 9:
            out.append("%s(%s)" % (half_width(k), kan))
        else:
            out.append("%d%s" % (n, kan))
    return out


def words_of(group):
    texts = []
    for line in open("../text_encodings/words_%s.txt" % group, encoding="utf-8"):
        if "\t" in line:
            texts.append(line.rstrip("\n").split("\t", 1)[1])
    return texts


def tuning_labels(rng, words, dash, quotes):
    out = []
    for w in words:
        other = rng.choice(words)
        shape = rng.randrange(5)
        if shape == 0:
            out.append("%s %s %s" % (w, dash, other))
        elif shape == 1:
            out.append(w + "\u2019")
        elif shape == 2:
            out.append(quotes[0] + w + quotes[1] + " " + other)
        elif shape == 3:
            out.append("%d. %s" % (rng.randint(1, 30), w))
        else:
            out.append("%s%s%s" % (w, dash, other))
    return out


def western_labels(rng, names, dashes, quotes):
    out = []
    for name in names:
        other = rng.choice(names)
        shape = rng.randrange(6)
        if shape == 0:
            out.append(name + rng.choice(dashes) + other)
        elif shape == 1:
            out.append(name + "\u2019s")
        elif shape == 2:
            out.append(quotes[0] + name + quotes[1])
        elif shape == 3:
            out.append("%s %d,%d m" % (name, rng.randint(1, 900), rng.randint(0, 9)))
        elif shape == 4:
            out.append("P%d %s" % (rng.randint(1, 99), name))
        else:
            out.append(name)
    return out


def iso_names(prefixes):
    subs = json.load(open("/usr/share/iso-codes/json/iso_3166-2.json", encoding="utf-8"))["3166-2"]
    return [s["name"] for s in subs if s["code"].split("-")[0] in prefixes]


def countries(lang):
    t = gettext.translation("iso_3166-1", localedir="/usr/share/locale", languages=[lang])
    return sorted(v for k, v in t._catalog.items() if k and v != k)


def main():
    rng = random.Random(68)
    # Tuning: dictionary words and pattern set A.
    write("tuning_japanese.txt", "japanese", words_of("japanese") + labels_a(rng))
    punctuation = {"western": ("\u2013", "\u201c\u201d"), "central": ("\u2014", "\u201e\u201c"),
                   "cyrillic": ("\u2014", "\u201e\u201c"), "greek": ("\u2013", "\u201c\u201d"),
                   "turkish": ("\u2014", "\u00ab\u00bb"), "baltic": ("\u2014", "\u00ab\u00bb"),
                   "arabic": ("\u2013", "\u201c\u201d"), "hebrew": ("\u2014", "\u201c\u201d"),
                   "thai": ("\u2014", "\u2018\u2019")}
    for g, (dash, quotes) in punctuation.items():
        words = words_of(g) + (words_of("nordic") if g == "western" else [])
        write("tuning_%s.txt" % g, g, words + tuning_labels(rng, words, dash, quotes))

    # Held out: place names from iso-codes, labels built on them, pattern set B.
    ja = countries("ja")
    write("held_out_japanese.txt", "japanese", labels_b(rng, ja) + ja)
    latin = {
        "western": (["FR", "DE", "ES", "PT", "IT", "NL", "SE", "DK", "NO", "IS", "BE", "AT", "CH"],
                    ["de", "fr", "es", "pt", "it", "sv", "da", "nb", "is"],
                    ["\u2013", "\u2014"], ["\u201e", "\u201c"]),
        "central": (["PL", "CZ", "SK", "HU", "RO", "HR", "SI"], ["pl", "cs", "sk", "hu", "ro", "hr", "sl"], ["\u2013", "\u2014"], ["\u201e", "\u201d"]),
        "turkish": (["TR"], ["tr"], ["\u2013", "\u2014"], ["\u201c", "\u201d"]),
        "baltic": (["LT", "LV", "EE"], ["lt", "lv", "et"], ["\u2013", "\u2014"], ["\u201e", "\u201c"]),
    }
    for g, (codes, langs, dashes, quotes) in latin.items():
        names = iso_names(codes) + [n for lang in langs for n in countries(lang)]
        write("held_out_%s.txt" % g, g, names + western_labels(rng, names, dashes, quotes))
    script = {"cyrillic": (["ru", "uk", "bg"], ["\u2013", "\u2014"], ["\u00ab", "\u00bb"]),
              "greek": (["el"], ["\u2013", "\u2014"], ["\u00ab", "\u00bb"]),
              "arabic": (["ar", "fa", "ur"], ["\u2013", "\u2014"], ["\u00ab", "\u00bb"]),
              "hebrew": (["he"], ["\u2013", "\u2014"], ["\u201e", "\u201d"]),
              "thai": (["th"], ["\u2013", "\u2014"], ["\u201c", "\u201d"])}
    for g, (langs, dashes, quotes) in script.items():
        names = [n for lang in langs for n in countries(lang)]
        write("held_out_%s.txt" % g, g, names + western_labels(rng, names, dashes, quotes))


main()
