// Translation of live Qt forms from a language's ClassProperties. A language file names a designed
// text by the form's class, the component's objectName and the designed property
// ("TVelConverter.cxButtonNext.Caption", "TVelConverter.cxRadioGroupLabels.Properties.Items[1].
// Caption"). The published properties of an object are
// - its Qt meta-object properties whose names begin with a capital letter (the designed names that
//   our own classes declare): QString properties are texts, QStringList properties string lists,
//   QObject pointers sub-objects (a TVelCollection is a collection);
// - for standard Qt widgets, the designed names of the table in the .cpp ("Caption" of a button
//   is its text, of a group box its title, of a tab page its tab text; "Hint" is the tool tip).
// The components of a form are all its named descendants (the form owns every component, as
// designed); nested forms are translated as forms of their own.
#pragma once

class QWidget;
class TVelLang;

void TranslateQtForm(TVelLang& lang, QWidget& form);
// Makes TVelLang::Apply re-translate every top-level TVelForm of the application.
void InstallFormTranslator(TVelLang& lang);
