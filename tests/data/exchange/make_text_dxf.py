# Makes text_points_utf8.dxf with ezdxf: a drawing of version 2013, whose texts DXF holds
# in UTF-8, with two Japanese TEXT entities and a point. Run with Debian's python3-ezdxf:
#   /usr/bin/python3 make_text_dxf.py
import ezdxf

doc = ezdxf.new('R2013')
msp = doc.modelspace()
msp.add_text('基準点', dxfattribs={'insert': (12.5, -3.25, 45.125)})
msp.add_text('No.1 測点Ａ', dxfattribs={'insert': (100.0, 200.0, 7.5)})
msp.add_point((1.5, 2.5, 3.5))
doc.saveas('text_points_utf8.dxf')
