#!/usr/bin/env python3
"""Writes tests/data/catalogue-search.tsv: the books the partial and pinyin search tests look
for, then plain books around them. The plain books' titles and authors start with characters
none of whose readings begins with b-d, j, q-t or z-zh's letters used by the tests' pinyin
queries, and hold none of the texts the tests search for, so that each test's expected rows
are the chosen ones. Then: make-catalogue from-tsv catalogue-search.tsv catalogue-search.mdb"""
import sys

CHOSEN = [  # title, author, category
    ("斗破苍穹", "天蚕土豆", "玄幻"),
    ("斗破苍穹之无上之境", "天蚕土豆", "玄幻"),
    ("重生之斗破", "佚名", "玄幻"),
    ("鬥破蒼穹", "天蠶土豆", "玄幻"),
    ("武动乾坤", "天蚕土豆", "玄幻"),
    ("大主宰", "天蚕土豆", "玄幻"),
    ("斗罗大陆", "唐家三少", "玄幻"),
    ("斗破苍穹", "天蚕土豆", "玄幻"),  # the same book again, at another address
    ("重生之都市修仙", "十里剑神", "都市"),
    ("重生", "佚名", "都市"),
    ("我的重生日记", "佚名", "都市"),
    ("长生界", "辰东", "仙侠"),
    ("完美世界", "辰东", "玄幻"),
    ("遮天", "辰东", "仙侠"),
    ("Ｊａｖａ从入门到放弃", "佚名", "科幻"),
    ("java编程思想", "Bruce Eckel", "科幻"),
    ("JAVA核心技术", "Cay Horstmann", "科幻"),
    ("三体", "刘慈欣", "科幻"),
    ("三体2：黑暗森林", "刘慈欣", "科幻"),
    ("三体3：死神永生", "刘慈欣", "科幻"),
    ("球状闪电", "刘慈欣", "科幻"),
    ("诡秘之主", "爱潜水的乌贼", "玄幻"),
    ("宿命之环", "爱潜水的乌贼", "玄幻"),
    ("盗墓笔记", "南派三叔", "灵异"),
    ("鬼吹灯之精绝古城", "天下霸唱", "灵异"),
    ("鬼吹灯", "天下霸唱", "灵异"),
    ("100种死法", "佚名", "经典"),
    ("100%纯爱", "佚名", "言情"),
    ("C++_入门", "佚名", "经典"),
    ("[完结]凡人修仙传", "忘语", "仙侠"),
    ("凡人修仙传", "忘语", "仙侠"),
    ("遮天", "佚名", "仙侠"),
    ("Harry Potter", "J.K.罗琳", "奇幻"),
    ("", "佚名", "经典"),
    ("SD高达模型", "佚名", "游戏"),
    ("闪电侠", "佚名", "奇幻"),
    ("龍王傳說", "唐家三少", "玄幻"),
    ("Bob's Game", "Bob", "游戏"),
    ("C:\\新建文件夹", "佚名", "经典"),
    ("乗风破浪", "佚名", "都市"),
]

STARTS = ["红尘", "龙王", "梦回", "逆天", "万古", "雨夜", "风起", "古剑", "鸿蒙", "狂神", "盘古", "妖神",
          "魔君", "黑暗", "明月", "美人", "我的", "你好", "永夜", "荒古", "凤凰", "蛮荒", "末世", "网游",
          "无限", "医圣", "御兽", "妖孽", "一念", "孤鸿"]
ENDS = ["之王", "天下", "纪元", "神帝", "仙尊", "物语", "无双", "江湖", "归来", "霸业", "狂潮", "图腾",
        "乱世", "长歌", "录", "少年"]
SURNAMES = ["黄", "林", "王", "马", "何", "叶", "罗", "莫", "方", "郭", "韩", "贺", "梁", "孟", "吴"]
GIVEN = ["一笑", "明远", "小舟", "清风", "若水", "青云", "夜白", "南山", "子墨", "北辰"]
CATEGORIES = ["玄幻", "奇幻", "武侠", "仙侠", "都市", "言情", "历史", "军事", "游戏", "竞技", "科幻", "灵异",
              "女生", "名著", "经典"]


def main(out):
    rows = list(CHOSEN)
    for i in range(260):
        title = STARTS[i % len(STARTS)] + ENDS[(i * 7 + i // len(STARTS)) % len(ENDS)]
        author = SURNAMES[(i * 3) % len(SURNAMES)] + GIVEN[(i * 5 + i // 7) % len(GIVEN)]
        rows.append((title, author, CATEGORIES[i % len(CATEGORIES)]))
    with open(out, "w", encoding="utf-8", newline="\n") as f:
        f.write("ID\t书名\t作者\t大小\t类型\t下载地址\n")
        for n, (title, author, category) in enumerate(rows, 1):
            size = "%d.%02dMB" % (1 + n % 9, n % 100)
            f.write("%d\t%s\t%s\t%s\t%s\thttp://dl.example.com/search/%d.zip\n" % (n, title, author, size, category, n))


if __name__ == "__main__":
    main(sys.argv[1])
