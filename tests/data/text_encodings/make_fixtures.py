"""Makes the word lists and code-page tables of the text-encoding tests; the output is
committed, so the tests need neither this script nor what it reads.

Words are drawn with a fixed seed from the hunspell dictionaries of Debian's hunspell-*
packages (real words, written by others), keeping those with a letter beyond ASCII, and
encoded by Python's codecs. The Japanese words are written here by hand.

  python3 make_fixtures.py            (run in this folder)

words_<group>.txt: "# page <code page as a drawing names it>", then one word a line as
"<hex of the encoded bytes>\\t<the word in UTF-8>".
code_pages.txt: for each single-byte page "P <iconv name>", then "B <byte> <code point>
<L|M|->" for each byte 0x80-0xFF Python's codec decodes (L letter, M mark); after all
pages, "D <code point> <code points>" full canonical decompositions and "C <code point>
<combining class>" of every character those pages, their compositions and the Latin,
Greek, Cyrillic and Hebrew letter blocks reach.
"""
import codecs
import random
import unicodedata

HUNSPELL = "/usr/share/hunspell/"

GROUPS = [
    ("western", "ANSI_1252", "cp1252", ["fr_FR", "de_DE", "es_ES", "pt_PT", "it_IT", "nl_NL"], 60),
    ("nordic", "ANSI_1252", "cp1252", ["sv_SE", "da_DK", "nb_NO", "is_IS"], 75),
    ("central", "ANSI_1250", "cp1250", ["pl_PL", "cs_CZ", "sk_SK", "hu_HU", "ro_RO", "hr_HR", "sl_SI"], 45),
    ("greek", "ANSI_1253", "cp1253", ["el_GR"], 300),
    ("cyrillic", "ANSI_1251", "cp1251", ["ru_RU", "uk_UA", "bg_BG", "sr_RS"], 75),
    ("turkish", "ANSI_1254", "cp1254", ["tr_TR"], 300),
    ("baltic", "ANSI_1257", "cp1257", ["lt_LT", "lv_LV", "et_EE"], 100),
    ("thai", "ANSI_874", "cp874", ["th_TH"], 300),
    ("vietnamese", "ANSI_1258", "cp1258", ["vi_VN"], 300),
    ("arabic", "ANSI_1256", "cp1256", ["ar"], 300),
    ("hebrew", "ANSI_1255", "cp1255", ["he_IL"], 300),
]

# Place names and phrases a drawing may carry, beside the sampled words.
EXTRA = {
    "western": ["Höhe 12", "très", "Flächen", "élève", "Böschung", "Straße", "Château", "São Paulo"],
    "vietnamese": ["Cà Mau", "Hà Nội", "Đà Nẵng", "Hồ Chí Minh", "Cần Thơ", "Huế"],
}

JAPANESE = """
基準点 基準点① 境界 境界杭 道路 道路中心 中心線 測点 標高 等高線 計画高 地盤高 現況 計画
切土 盛土 土量 断面 横断 縦断 平面図 縦断図 横断図 法面 法肩 法尻 側溝 擁壁 水路 河川
橋梁 橋台 橋脚 歩道 車道 路肩 舗装 路盤 用地 用地境界 官民境界 建物 家屋 樹木 植栽 電柱
電線 街灯 信号 標識 ガードレール フェンス マンホール 消火栓 水道 下水 ガス 排水 集水桝
ブロック塀 コンクリート アスファルト 砂利 芝 畑 田 山林 宅地 雑種地 公園 駐車場 学校 病院
駅 線路 踏切 トンネル 坑口 盛土区間 切土区間 ソフト表示 テキスト レイヤ 図面 凡例 縮尺 方位
北 南 東 西 座標 緯度 経度 測量 水準点 三角点 多角点 引照点 控杭 トラバース 観測 誤差 閉合
面積 体積 数量 延長 幅員 勾配 曲線 緩和曲線 クロソイド 単曲線 交点 始点 終点 変化点 中間点
追加距離 単距離 No.12 No.3+5.0 測点No.1 第1工区 第２工区 令和5年 平成30年 昭和 作成 承認
設計 照査 発注者 受注者 株式会社 有限会社 事務所 役場 市役所 県道 国道 市道 町道 林道 農道
私道 里道 水門 堰 堤防 護岸 根固 床止 砂防 ダム 貯水池 ため池 井戸 湧水 崖 岩 石積 土留
かな ひらがな カタカナ あいうえお ことば みち かわ やま たんぼ はし いけ もり さか くぼ
ねこ いぬ さくら すみれ ひまわり りんご みかん うめ まつ すぎ ひのき くすのき けやき
チェック データ ファイル ポイント ライン ポリライン サークル アーク ハッチ ブロック
スケール グリッド メッシュ サーフェス モデル ビュー プロット ページ シート タイトル
東京 大阪 名古屋 札幌 福岡 仙台 広島 京都 神戸 横浜 千葉 埼玉 静岡 新潟 熊本 鹿児島
北海道 青森 岩手 秋田 山形 福島 茨城 栃木 群馬 山梨 長野 岐阜 富山 石川 福井 滋賀 奈良
和歌山 鳥取 島根 岡山 山口 徳島 香川 愛媛 高知 佐賀 長崎 大分 宮崎 沖縄 川 橋 池 沢 谷 森
林 丘 峠 滝 湖 海 島 岬 港 浜 原 野 里 村 町 市 区 丁目 番地 号 高さ 深さ 長さ 重さ 広さ
上り 下り 左 右 前 後 内 外 上 下 中 大 小 新 旧 仮 本 予備 撤去 移設 新設 既設 計画線
現況線 旧道 新道 ※注意 ★印 ◎ ○印 △ □ ■ ▲ ● ① ② ③ ㈱ ㎡ ｍ３ ｍ２ ±０ １２３ ＡＢＣ
（仮） 「注」 【重要】 ・ ー 〒100 ℃ ＜注＞ ＝ ＋ －
3号 1号橋 No.5杭 A棟 B-2区 杭1 橋 12 第3 5番 2階 10月 No.7地点 P-12測点 KBM-3 BM1水準 H=12.5m 盛土2 切土-1 計2 12本 3箇所
"""


def dictionary_words(name):
    aff = open(HUNSPELL + name + ".aff", "rb").read().decode("latin-1")
    enc = "utf-8"
    for line in aff.splitlines():
        if line.startswith("SET"):
            enc = line.split()[1].strip()
    enc = {"ISO8859-1": "latin-1", "ISO8859-2": "iso8859-2", "ISO8859-7": "iso8859-7",
           "ISO8859-13": "iso8859-13", "ISO8859-15": "iso8859-15"}.get(enc, enc)
    lines = open(HUNSPELL + name + ".dic", "rb").read().decode(enc, errors="replace").splitlines()[1:]
    words = []
    for line in lines:
        w = line.split("/")[0].split("\t")[0].strip()
        if not w or "\ufffd" in w or any(c.isdigit() or c in " .-'’" for c in w):
            continue
        words.append(unicodedata.normalize("NFC", w))
    return sorted(set(words))


def encode(word, codec):
    """The word in the page; a letter the page has only as base and marks is written so,
    as Vietnamese texts are. None when the page cannot hold it."""
    out = b""
    for c in word:
        try:
            out += c.encode(codec)
            continue
        except UnicodeEncodeError:
            pass
        d = unicodedata.normalize("NFD", c)
        base, marks = d[0], d[1:]
        for keep in [marks] + [m for m in marks] + [""]:
            rest = "".join(m for m in marks if m not in keep)
            try:
                out += unicodedata.normalize("NFC", base + keep).encode(codec) + rest.encode(codec)
                break
            except UnicodeEncodeError:
                continue
        else:
            return None
    return out


def write_group(name, page, codec, dictionaries, count):
    rng = random.Random("nostrel-" + name)
    rows = []
    for word in EXTRA.get(name, []):
        rows.append((encode(word, codec), word))
    for dic in dictionaries:
        words = [w for w in dictionary_words(dic) if any(ord(c) > 127 for c in w)]
        words = [w for w in words if encode(w, codec) is not None]
        for w in rng.sample(words, min(count, len(words))):
            rows.append((encode(w, codec), w))
    with open("words_%s.txt" % name, "w", encoding="utf-8") as f:
        f.write("# page %s\n" % page)
        for b, w in rows:
            f.write("%s\t%s\n" % (b.hex(), w))


def write_japanese():
    with open("words_japanese.txt", "w", encoding="utf-8") as f:
        f.write("# page ANSI_932\n")
        for w in JAPANESE.split():
            f.write("%s\t%s\n" % (w.encode("cp932").hex(), w))


def write_code_pages():
    pages = sorted({(g[2]) for g in GROUPS} | {"cp1257"})
    reached = set()
    with open("code_pages.txt", "w") as f:
        for codec in pages:
            f.write("P %s\n" % codec.upper())
            for b in range(0x80, 0x100):
                try:
                    c = bytes([b]).decode(codec)
                except UnicodeDecodeError:
                    continue
                cat = unicodedata.category(c)[0]
                f.write("B %02x %04x %s\n" % (b, ord(c), cat if cat in "LM" else "-"))
                reached.add(c)
        # Letters and marks of the pages, every composition of a letter with marks, and
        # the presentation forms a decoder may compose to.
        marks = [c for c in reached if unicodedata.category(c) == "Mn"]
        letters = [c for c in reached | {chr(x) for x in range(0x41, 0x7B)} if c.isalpha()]
        for a in letters:
            for m in marks:
                reached.add(unicodedata.normalize("NFC", a + m))
                for m2 in marks:
                    reached.add(unicodedata.normalize("NFC", a + m + m2))
        # Whole blocks besides: a decoder may compose a letter and a mark to a character
        # NFC would not (glibc's Vietnamese page makes ö and a tilde ṏ).
        for lo, hi in ((0xC0, 0x250), (0x370, 0x530), (0x1E00, 0x2000), (0xFB1D, 0xFB50)):
            reached |= {chr(x) for x in range(lo, hi)}
        singles = set()
        for s in reached:
            singles |= set(s)
        for c in sorted(singles):
            d = unicodedata.normalize("NFD", c)
            if d != c:
                f.write("D %04x %s\n" % (ord(c), " ".join("%04x" % ord(x) for x in d)))
        for c in sorted(singles | {x for s in singles for x in unicodedata.normalize("NFD", s)}):
            if unicodedata.combining(c):
                f.write("C %04x %d\n" % (ord(c), unicodedata.combining(c)))


for g in GROUPS:
    write_group(*g)
write_japanese()
write_code_pages()
