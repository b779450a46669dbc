// The game's stand-in for the local test world: it sits where the Fabric profile's main class
// is expected, prints what it was started with (every word of its command line as the system
// passed it, its working folder and its class path) and exits. The launcher sends the output
// to last-launch.log, so the tests read the record there.
package net.fabricmc.loader.impl.launch.knot;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;

public final class KnotClient {
  public static void main(String[] args) throws IOException {
    StringBuilder out = new StringBuilder("vantori-stand-in: begin\n");
    // The whole command line, JVM options included, which main() never sees.
    byte[] cmdline = Files.readAllBytes(Paths.get("/proc/self/cmdline"));
    int start = 0;
    for (int i = 0; i < cmdline.length; i++) {
      if (cmdline[i] == 0) {
        out.append("argv=").append(new String(cmdline, start, i - start, StandardCharsets.UTF_8)).append('\n');
        start = i + 1;
      }
    }
    for (String arg : args) out.append("arg=").append(arg).append('\n');
    out.append("cwd=").append(System.getProperty("user.dir")).append('\n');
    out.append("classpath=").append(System.getProperty("java.class.path")).append('\n');
    out.append("vantori-stand-in: end\n");
    System.out.print(out);
    System.out.flush();
  }
}
