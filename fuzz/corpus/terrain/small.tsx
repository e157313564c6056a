<?xml version="1.0" encoding="UTF-8"?>
<tileset version="1.8" tiledversion="1.8.2" name="t" tilewidth="16" tileheight="16" tilecount="256" columns="16">
 <image source="t.png" width="256" height="256"/>
 <tile id="11" probability="3"/>
 <wangsets>
  <wangset name="S" type="mixed" tile="10">
   <wangcolor name="A" color="#00ff00" tile="10" probability="1"/>
   <wangcolor name="B" color="#ff0000" tile="20" probability="0.5"/>
   <wangtile tileid="10" wangid="1,1,1,1,1,1,1,1"/>
   <wangtile tileid="11" wangid="1,1,1,1,1,1,1,1"/>
   <wangtile tileid="20" wangid="2,2,2,2,2,2,2,2"/>
   <wangtile tileid="21" wangid="1,1,2,2,2,1,1,1"/>
  </wangset>
 </wangsets>
</tileset>
