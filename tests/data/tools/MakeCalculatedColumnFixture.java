// Writes tests/data/catalogue-calculated-V2010.accdb with Jackcess (an independent Java library
// for Access files): an Access 2010 file whose table 书库 has two calculated Text columns,
// 大小 ([千字节] & "KB") and 下载地址 ("http://dl.example.com/" & [编号] & ".zip"), a
// calculated Long Integer 字节 ([千字节] * 1024) and a calculated Memo 简介 ([书名] & "，" &
// [作者] & "著"), beside plain Text columns 书名, 作者 and 类型. Access stores a calculated
// column's value behind a header of its own. See tests/data/README.md for how to run it.
import com.healthmarketscience.jackcess.*;
import java.io.File;

public class MakeCalculatedColumnFixture {
  public static void main(String[] args) throws Exception {
    if (args.length != 1) {
      System.err.println("usage: MakeCalculatedColumnFixture OUT.accdb");
      System.exit(2);
    }
    File out = new File(args[0]);
    out.delete();
    try (Database db = new DatabaseBuilder(out).setFileFormat(Database.FileFormat.V2010).create()) {
      // Jackcess works out the calculated values as Access would, from the expressions.
      db.setEvaluateExpressions(true);
      Table table = new TableBuilder("书库")
          .addColumn(new ColumnBuilder("ID", DataType.LONG).setAutoNumber(true))
          .addColumn(new ColumnBuilder("书名", DataType.TEXT).setLengthInUnits(255))
          .addColumn(new ColumnBuilder("作者", DataType.TEXT).setLengthInUnits(100))
          .addColumn(new ColumnBuilder("千字节", DataType.LONG))
          .addColumn(new ColumnBuilder("大小", DataType.TEXT).setLengthInUnits(50).setCalculatedInfo("[千字节] & \"KB\""))
          .addColumn(new ColumnBuilder("类型", DataType.TEXT).setLengthInUnits(20))
          .addColumn(new ColumnBuilder("编号", DataType.TEXT).setLengthInUnits(50))
          .addColumn(new ColumnBuilder("下载地址", DataType.TEXT).setLengthInUnits(255)
                         .setCalculatedInfo("\"http://dl.example.com/\" & [编号] & \".zip\""))
          .addColumn(new ColumnBuilder("字节", DataType.LONG).setCalculatedInfo("[千字节] * 1024"))
          .addColumn(new ColumnBuilder("简介", DataType.MEMO).setCalculatedInfo("[书名] & \"，\" & [作者] & \"著\""))
          .toTable(db);
      table.addRow(Column.AUTO_NUMBER, "斗破苍穹", "天蚕土豆", 5120, null, "玄幻", "xuanhuan/dpcq", null, null, null);
      table.addRow(Column.AUTO_NUMBER, "星辰变", "我吃西红柿", 3890, null, "玄幻", "xuanhuan/xcb", null, null, null);
      table.addRow(Column.AUTO_NUMBER, "天龙八部", "金庸", 2970, null, "武侠", "wuxia/tlbb", null, null, null);
    }
  }
}
