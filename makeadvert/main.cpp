// makeadvert: the advert maker on the command line (content/maker/maker.h).
//
//   makeadvert init DIR              the built-in content and a README.txt
//   makeadvert check DIR             every problem, exit 1 if any
//   makeadvert build DIR --out OUT   OUT/ADVERT.EXE, OUT/ADVERT.ANS and OUT/web/
//   makeadvert palette DIR --gpl FILE | --act FILE
//                                    the palette for a paint program
//   makeadvert dosbox OUT [DOSBox's arguments]
//                                    OUT/ADVERT.EXE in DOSBox
//   makeadvert preview DIR [advert's options]
//                                    the intro with that content: in a
//                                    window, --headless or --record as advert
//
// A command writes all its files whole or none of them. init writes each
// through an output file that replaces its target only once complete, and
// every file is complete before the first one replaces its target; build
// replaces OUT as a whole, in one step (support/output_folder.h).
#include <string>

#include "makeadvert/commands.h"
#include "support/cli.h"

int main(int argc, char** argv) {
  CLI::App app{
      "Makes the TRB advert with your own content: a content folder in, ADVERT.EXE "
      "and the intro's web page out.",
      "makeadvert"};
  support::AddVersionAndFaultCodes(app, "makeadvert");
  app.require_subcommand(1);
  std::string dir, out, exe, site;
  CLI::App* init = app.add_subcommand("init", "write the built-in content and a README.txt to DIR");
  init->add_option("DIR", dir, "the new content folder (made if missing)")->required();
  CLI::App* check = app.add_subcommand("check", "list every problem of the content in DIR");
  check->add_option("DIR", dir, "the content folder")->required();
  CLI::App* build = app.add_subcommand("build", "write OUT/ADVERT.EXE and OUT/web/ from DIR");
  build->add_option("DIR", dir, "the content folder")->required();
  build->add_option("--out", out, "the folder for ADVERT.EXE and web/ (made if missing)")
      ->required();
  build->add_option("--exe", exe, "the ADVERT.EXE to fill (default: the installed one)")
      ->check(CLI::ExistingFile);
  build->add_option("--site", site, "the built web site (default: the installed one)")
      ->check(CLI::ExistingDirectory);
  std::string gpl, act;
  CLI::App* palette = app.add_subcommand(
      "palette", "write the palette of DIR for a paint program, each entry named by its role");
  palette->add_option("DIR", dir, "the content folder")->required();
  palette->add_option("--gpl", gpl, "a GIMP palette file (.gpl)");
  palette->add_option("--act", act, "a Photoshop colour table (.act)");
  CLI::App* preview =
      app.add_subcommand("preview",
                         "run the intro with the content in DIR: in a window, or with advert's "
                         "--headless or --record options");
  preview->add_option("DIR", dir, "the content folder")->required();
  preview->allow_extras();
  preview->prefix_command();
  CLI::App* dosbox =
      app.add_subcommand("dosbox",
                         "run OUT/ADVERT.EXE in DOSBox, as ./kit dos runs the kit's own; further "
                         "arguments go to DOSBox");
  dosbox->add_option("OUT", out, "the folder that build wrote")->required();
  dosbox->allow_extras();
  dosbox->prefix_command();
  if (const int exit_code = support::ParseCommandLine(app, argc, argv, "makeadvert");
      exit_code >= 0) {
    return exit_code;
  }
  if (init->parsed()) return makeadvert::Init(dir);
  if (check->parsed()) return makeadvert::Check(dir);
  if (build->parsed()) return makeadvert::Build(dir, out, exe, site);
  if (palette->parsed()) return makeadvert::Palette(dir, gpl, act);
  if (dosbox->parsed()) return makeadvert::Dosbox(out, dosbox->remaining());
  return makeadvert::Preview(dir, preview->remaining());
}
